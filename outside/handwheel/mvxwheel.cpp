// mvxwheel: turns the hand wheel of a simulated card, the way a person
// turns the wheel on a machine: by a number of counts (signed) at a rate,
// e.g. `mvxwheel 0xA7000000 +2000 --rate 500`. The card adds the counts into
// its external pulse-input counter, rate / 1000 each cycle; the tool returns
// when the card has turned them all.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "simcard/machine/stand_ins.h"

namespace {

constexpr std::uint32_t kDefaultRate = 1000;
constexpr std::int64_t kMaxCounts = 0x7FFFFFFF;
// How long a running card takes at most to see a turn.
constexpr auto kTakeBound = std::chrono::seconds(5);

int Usage() {
  std::fprintf(stderr,
               "usage: mvxwheel <device number> <counts> [--rate <counts per second>]\n"
               "  counts: -2147483647 to +2147483647; rate: 1 to %u (default %u)\n",
               simcard::machine::kMaxHandWheelRate, kDefaultRate);
  return 2;
}

bool ParseSigned(const char* text, std::int64_t max, std::int64_t& out) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v > max || v < -max) return false;
  out = v;
  return true;
}

bool ParseUnsigned(const char* text, unsigned long long max, unsigned long long& out) {
  if (text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || v > max) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) return Usage();
  unsigned long long device = 0;
  std::int64_t counts = 0;
  unsigned long long rate = kDefaultRate;
  if (!ParseUnsigned(argv[1], 0xFFFFFFFFull, device) || !ParseSigned(argv[2], kMaxCounts, counts)) return Usage();
  if (argc == 5 && (std::strcmp(argv[3], "--rate") != 0 ||
                    !ParseUnsigned(argv[4], simcard::machine::kMaxHandWheelRate, rate) || rate == 0)) {
    return Usage();
  }
  const auto card = static_cast<std::uint32_t>(device);
  auto wheel = simcard::machine::HandWheelChannel::Open(card);
  if (!wheel) {
    std::fprintf(stderr, "mvxwheel: cannot open the hand wheel of card 0x%08x\n", card);
    return 1;
  }
  const std::uint32_t request = wheel->Turn(counts, static_cast<std::uint32_t>(rate));
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  while (!wheel->Taken(request)) {
    if (Clock::now() - start > kTakeBound) {
      std::fprintf(stderr, "mvxwheel: card 0x%08x does not take its hand wheel (is its service running?)\n", card);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Twice the time the turn needs, and some: other turns may come on top.
  const auto bound = std::chrono::milliseconds(2000 * (counts < 0 ? -counts : counts) / static_cast<std::int64_t>(rate)) +
                     std::chrono::seconds(10);
  while (wheel->Remaining() != 0) {
    if (Clock::now() - start > bound) {
      std::fprintf(stderr, "mvxwheel: card 0x%08x has %lld counts still to turn\n", card,
                   static_cast<long long>(wheel->Remaining()));
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::printf("card 0x%08x: hand wheel turned %+lld counts at %llu counts/s\n", card, static_cast<long long>(counts),
              rate);
  return 0;
}
