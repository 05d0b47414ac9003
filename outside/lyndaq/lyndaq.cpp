// Stand-in for the outside data-acquisition library lyndaq: digital input
// and output cards listed in a file under the platform root, their bits in
// a shared section of the root (lyndaq_state.h). Its one export,
// KrxDaqlynLibInitialize, answers the entry object: at byte 0x10 the table
// of base operations, at byte 0x28 the table of digital I/O operations,
// each an array of function pointers called by position with the object
// acted on first. Slots the runtime does not use are empty.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "outside/lyndaq/lyndaq_state.h"
#include "platform/ipc/shared_section.h"

namespace {

using lyndaq::CardPorts;
using lyndaq::kMaxCards;
using lyndaq::kMaxPorts;

constexpr std::uint32_t kKindOutput = 64;
constexpr std::uint32_t kKindInput = 32;
constexpr std::size_t kDescriptionAt = 0x24;
constexpr int kDescriptionChars = 64;

struct Card {
  std::string description;
  int input_ports = 0;
  int output_ports = 0;
};

// The installed cards, read from the file at each listing and binding, so
// that a process sees the file as it is now.
std::vector<Card> InstalledCards() {
  std::vector<Card> cards;
  std::ifstream f(lyndaq::DevicesFile());
  std::string line;
  while (std::getline(f, line) && cards.size() < static_cast<std::size_t>(kMaxCards)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string model;
    long board = 0, inputs = 0, outputs = 0;
    if (!(in >> model >> board >> inputs >> outputs)) continue;
    auto ports = [](long n) { return n < 0 ? 0 : (n > kMaxPorts ? kMaxPorts : static_cast<int>(n)); };
    cards.push_back({model + ",BID#" + std::to_string(board), ports(inputs), ports(outputs)});
  }
  return cards;
}

struct Control;

struct Item {
  std::uint8_t head[kDescriptionAt] = {};
  char16_t description[kDescriptionChars] = {};
  Control* control = nullptr;  // port items: their control and port
  int port = 0;
};
static_assert(offsetof(Item, description) == kDescriptionAt);

struct Collection {
  std::vector<std::unique_ptr<Item>> items;
};

struct Control {
  std::uint32_t kind = 0;
  int card = -1;  // the line of the bound card
  int ports = 0;
  std::unique_ptr<platform::SharedSection> section;
  CardPorts* state() const {
    return section ? &static_cast<lyndaq::Ports*>(section->data())->card[card] : nullptr;
  }
};

// The selection record that names a card.
struct Selection {
  std::int32_t first;
  std::uint32_t second;
  std::uint32_t third;
  char16_t description[kDescriptionChars];
};
static_assert(sizeof(Selection) == 12 + 2 * kDescriptionChars);

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Counts what is made and disposed, so that a leak shows.
void CountLive(bool control, int n) {
  // The root's section of now: tests change the root between cases.
  const auto section = platform::SharedSection::Open(lyndaq::kSectionName, sizeof(lyndaq::Ports));
  if (!section) return;
  auto* ports = static_cast<lyndaq::Ports*>(section->data());
  std::atomic_ref<std::int32_t>(control ? ports->live_controls : ports->live_collections).fetch_add(n);
}

// ---- base operations

void DisposeCollection(Collection* c) {
  if (c != nullptr) CountLive(false, -1);
  delete c;
}
std::int32_t ItemCount(Collection* c) { return c == nullptr ? 0 : static_cast<std::int32_t>(c->items.size()); }
Item* ItemAt(Collection* c, std::int32_t i) {
  if (c == nullptr || i < 0 || static_cast<std::size_t>(i) >= c->items.size()) return nullptr;
  return c->items[static_cast<std::size_t>(i)].get();
}
void DisposeControl(Control* c) {
  if (c != nullptr) CountLive(true, -1);
  delete c;
}

std::int32_t Bind(Control* c, const Selection* record) {
  if (c == nullptr || record == nullptr) return lyndaq::kErrNoDevice;
  std::u16string wanted;
  for (int k = 0; k < kDescriptionChars && record->description[k] != 0; ++k) wanted += record->description[k];
  const std::vector<Card> cards = InstalledCards();
  for (std::size_t k = 0; k < cards.size(); ++k) {
    if (Wide(cards[k].description) != wanted) continue;
    auto section = platform::SharedSection::Open(lyndaq::kSectionName, sizeof(lyndaq::Ports));
    if (!section) return lyndaq::kErrState;
    c->section = std::move(section);
    c->card = static_cast<int>(k);
    c->ports = c->kind == kKindInput ? cards[k].input_ports : cards[k].output_ports;
    return 0;
  }
  return lyndaq::kErrNoDevice;
}

Collection* InstalledDevices(Control*) {
  auto* c = new Collection;
  CountLive(false, 1);
  for (const Card& card : InstalledCards()) {
    auto item = std::make_unique<Item>();
    const std::u16string d = Wide(card.description);
    for (std::size_t k = 0; k < d.size() && k + 1 < static_cast<std::size_t>(kDescriptionChars); ++k) {
      item->description[k] = d[k];
    }
    c->items.push_back(std::move(item));
  }
  return c;
}

Control* NewControl(std::uint32_t kind) {
  auto* c = new Control;
  CountLive(true, 1);
  c->kind = kind;
  return c;
}

// ---- digital I/O operations

bool Inside(const Control* c, std::int32_t port, std::int32_t bit) {
  return port >= 0 && port < c->ports && bit >= 0 && bit < 8;
}

std::int32_t ApplyPortByte(Item* item, std::uint8_t value) {
  if (item == nullptr || item->control == nullptr) return lyndaq::kErrUnbound;
  CardPorts* s = item->control->state();
  if (s == nullptr) return lyndaq::kErrUnbound;
  std::atomic_ref<std::uint8_t>(s->applied[item->port]).store(value);
  std::atomic_ref<std::uint32_t>(s->applies[item->port]).fetch_add(1);
  return 0;
}

std::int32_t PortCount(Control* c) { return c == nullptr || c->card < 0 ? 0 : c->ports; }

Collection* Ports(Control* c) {
  auto* out = new Collection;
  CountLive(false, 1);
  for (int p = 0; c != nullptr && c->card >= 0 && p < c->ports; ++p) {
    auto item = std::make_unique<Item>();
    item->control = c;
    item->port = p;
    out->items.push_back(std::move(item));
  }
  return out;
}

// One bit of a side's bytes, read or written atomically: several processes
// switch bits of one port at the same time.
std::int32_t Access(Control* c, std::uint32_t kind, bool output_side, std::int32_t port, std::int32_t bit,
                    std::uint8_t* read, const std::uint8_t* write) {
  if (c == nullptr || c->state() == nullptr) return lyndaq::kErrUnbound;
  if (c->kind != kind) return lyndaq::kErrKind;
  if (!Inside(c, port, bit)) return lyndaq::kErrRange;
  std::atomic_ref<std::uint8_t> byte(output_side ? c->state()->out[port] : c->state()->in[port]);
  const auto mask = static_cast<std::uint8_t>(1u << bit);
  if (write != nullptr) {
    if (*write != 0) byte.fetch_or(mask);
    else byte.fetch_and(static_cast<std::uint8_t>(~mask));
  }
  if (read != nullptr) *read = (byte.load() & mask) != 0 ? 1 : 0;
  return 0;
}

std::int32_t ReadInputBit(Control* c, std::int32_t port, std::int32_t bit, std::uint8_t* out) {
  if (out == nullptr) return lyndaq::kErrRange;
  return Access(c, kKindInput, false, port, bit, out, nullptr);
}
std::int32_t WriteOutputBit(Control* c, std::int32_t port, std::int32_t bit, std::uint8_t value) {
  return Access(c, kKindOutput, true, port, bit, nullptr, &value);
}
std::int32_t ReadOutputBit(Control* c, std::int32_t port, std::int32_t bit, std::uint8_t* out) {
  if (out == nullptr) return lyndaq::kErrRange;
  return Access(c, kKindOutput, true, port, bit, out, nullptr);
}

template <typename F>
void* Slot(F* f) {
  return reinterpret_cast<void*>(f);
}

struct Tables {
  void* base[92] = {};
  void* dio[62] = {};
  Tables() {
    base[0] = Slot(&DisposeCollection);
    base[1] = Slot(&ItemCount);
    base[2] = Slot(&ItemAt);
    base[84] = Slot(&DisposeControl);
    base[86] = Slot(&Bind);
    base[89] = Slot(&InstalledDevices);
    base[91] = Slot(&NewControl);
    dio[4] = Slot(&ApplyPortByte);
    dio[46] = Slot(&PortCount);
    dio[47] = Slot(&Ports);
    dio[49] = Slot(&ReadInputBit);
    dio[60] = Slot(&WriteOutputBit);
    dio[61] = Slot(&ReadOutputBit);
  }
};

struct Entry {
  void* reserved0[2] = {};
  void** base = nullptr;  // +0x10
  void* reserved1[2] = {};
  void** dio = nullptr;   // +0x28
};
static_assert(offsetof(Entry, base) == 0x10 && offsetof(Entry, dio) == 0x28);

}  // namespace

extern "C" __attribute__((visibility("default"))) void* KrxDaqlynLibInitialize() {
  static Tables tables;
  static Entry entry = [] {
    Entry e;
    e.base = tables.base;
    e.dio = tables.dio;
    return e;
  }();
  return &entry;
}
