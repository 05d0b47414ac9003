/*
 * Feeds the simulated card index spacings from a text file and hand-wheel turns through shared
 * memory. Reading the file starts from defaults, and valid lines override single axes. In the
 * channel, the wheel's side adds counts to a sum and raises a request number; the card's side
 * compares that number with the last one it saw, swaps the sum for zero and publishes its
 * progress. There is no lock, so the order of the atomic steps matters.
 */
#include "simcard/machine/stand_ins.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/root.h"

namespace simcard::machine {
namespace {

template <typename T>
std::atomic_ref<T> At(T& field) {
  return std::atomic_ref<T>(field);
}

// A whole unsigned number in C notation (decimal, 0x hex), within `max`.
bool ParseNumber(const std::string& text, unsigned long long max, unsigned long long& out) {
  // strtoull would accept a sign and wrap "-1" to a huge value.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  // strtoull sets errno on overflow but never clears it, so an old error would reject a good
  // number.
  errno = 0;
  char* end = nullptr;
  // Base 0 also reads a leading 0 as octal: "010" gives 8.
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || end == nullptr || *end != '\0' || v > max) return false;
  out = v;
  return true;
}

}  // namespace

std::filesystem::path IndexSpacingFile() { return platform::Root() / "simcard" / "encoder-index"; }

std::array<std::int32_t, kMaxAxes> ReadIndexSpacings(std::uint32_t device_number, std::string* problems) {
  std::array<std::int32_t, kMaxAxes> spacing;
  spacing.fill(kDefaultIndexSpacing);
  std::ifstream f(IndexSpacingFile());
  std::string line;
  int row = 0;
  while (std::getline(f, line)) {
    ++row;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream in(line);
    std::string device, axis, counts, extra;
    if (!(in >> device) || device[0] == '#') continue;
    unsigned long long d = 0, a = 0, n = 0;
    const bool ok = (in >> axis >> counts) && !(in >> extra) && ParseNumber(device, 0xFFFFFFFFull, d) &&
                    ParseNumber(axis, kMaxAxes - 1, a) && ParseNumber(counts, 0x7FFFFFFFull, n) && n > 0;
    if (!ok) {
      if (problems != nullptr) {
        *problems += IndexSpacingFile().string() + ":" + std::to_string(row) +
                     ": not <device number> <axis 0-7> <counts 1-2147483647>: " + line + "\n";
      }
      continue;
    }
    // The axis was checked against kMaxAxes - 1, so the index stays in range; of two lines for one
    // axis, the later wins.
    if (d == device_number) spacing[a] = static_cast<std::int32_t>(n);
  }
  return spacing;
}

bool WriteIndexSpacings(const std::string& lines) {
  std::error_code ec;
  std::filesystem::create_directories(IndexSpacingFile().parent_path(), ec);
  std::ofstream f(IndexSpacingFile(), std::ios::trunc);
  f << lines;
  return static_cast<bool>(f);
}

HandWheelChannel::HandWheelChannel(std::unique_ptr<platform::SharedSection> s) : section_(std::move(s)) {
  seen_ = At(State().requests).load(std::memory_order_acquire);
}

std::unique_ptr<HandWheelChannel> HandWheelChannel::Open(std::uint32_t device_number) {
  char name[32];
  std::snprintf(name, sizeof name, "handwheel.%08x", device_number);
  auto s = platform::SharedSection::Open(name, sizeof(HandWheelState));
  if (!s) return nullptr;
  // The constructor is private, so make_unique could not call it.
  return std::unique_ptr<HandWheelChannel>(new HandWheelChannel(std::move(s)));
}

std::uint32_t HandWheelChannel::Turn(std::int64_t counts, std::uint32_t rate) {
  HandWheelState& st = State();
  // Rate, then counts, then the request: a card that sees the request sees
  // both (release order).
  At(st.rate).store(rate, std::memory_order_release);
  At(st.pending).fetch_add(counts, std::memory_order_acq_rel);
  return At(st.requests).fetch_add(1, std::memory_order_acq_rel) + 1;
}

bool HandWheelChannel::Taken(std::uint32_t request) const {
  const std::uint32_t taken = At(State().taken).load(std::memory_order_acquire);
  // The signed difference survives the wrap: taken 2 and request 0xFFFFFFFF differ by 3, so the
  // turn counts as taken.
  return static_cast<std::int32_t>(taken - request) >= 0;
}

std::int64_t HandWheelChannel::Remaining() const { return At(State().remaining).load(std::memory_order_acquire); }

std::optional<HandWheelChannel::Turns> HandWheelChannel::TakeTurns() {
  HandWheelState& st = State();
  const std::uint32_t request = At(st.requests).load(std::memory_order_acquire);
  if (request == seen_) return std::nullopt;
  seen_ = request;
  Turns t;
  // A turn added after the request was read may already be in this sum; its number then comes with
  // the next take, whose counts can be 0.
  t.counts = At(st.pending).exchange(0, std::memory_order_acq_rel);
  t.rate = At(st.rate).load(std::memory_order_acquire);
  t.request = request;
  return t;
}

void HandWheelChannel::Publish(std::int64_t remaining, std::uint32_t request) {
  HandWheelState& st = State();
  // Stored before `taken`, so a reader that sees the request taken does not get an older
  // remainder.
  At(st.remaining).store(remaining, std::memory_order_release);
  At(st.taken).store(request, std::memory_order_release);
  At(st.cycles).fetch_add(1, std::memory_order_acq_rel);
}

void HandWheelChannel::DiscardTurns() {
  TakeTurns();
  Publish(0, seen_);
}

}  // namespace simcard::machine
