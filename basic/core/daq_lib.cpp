/*
 * Wraps the digital I/O library, whose functions are reached through two tables of pointers
 * instead of named exports. The first call of a wrapper loads the library and keeps the tables;
 * later calls pick a slot, cast it to its signature and call it. Without the library, wrappers
 * return null, 0 or kNoLibrary, so callers need no separate check before each call.
 */
#include "basic/core/daq_lib.h"

#include <mutex>

#include "platform/registry/dynlib.h"

namespace zeb::daq {

namespace {

// Slots of the base table (entry + 0x10) and of the digital I/O table
// (entry + 0x28).
enum BaseSlot : int {
  // Positions in the library's function table. They belong to its binary interface: a wrong number
  // calls some other function with the wrong arguments.
  kDisposeCollection = 0,
  kItemCount = 1,
  kItemAt = 2,
  kDisposeControl = 84,
  kBind = 86,
  kInstalledDevices = 89,
  kNewControl = 91,
};
enum DioSlot : int {
  kApplyPortByte = 4,
  kPortCount = 46,
  kPortItems = 47,
  kReadInputBit = 49,
  kWriteOutputBit = 60,
  kReadOutputBit = 61,
};
constexpr std::size_t kBaseTableAt = 0x10;
constexpr std::size_t kDioTableAt = 0x28;
constexpr std::size_t kDescriptionAt = 0x24;

struct Library {
  std::mutex lock;
  bool tried = false;
  std::string name = "lyndaq.dll";
  void* const* base = nullptr;
  void* const* dio = nullptr;
};
// Allocated once and never deleted, so objects destroyed during process exit can still call
// through the tables.
Library& Lib() {
  static Library* l = new Library;  // never unloaded
  return *l;
}

// Only its address matters: it lies in this module and is handed to LoadLibraryNextTo.
const char kAnchor = 0;

bool Load() {
  Library& l = Lib();
  std::lock_guard<std::mutex> g(l.lock);
  if (!l.tried) {
    // Set before the attempt, so a failed load is not retried and later calls get the same answer.
    l.tried = true;
    const platform::LoadResult r = platform::LoadLibraryNextTo(&kAnchor, l.name);
    using InitFn = void* (*)();
    auto init = reinterpret_cast<InitFn>(platform::FindExport(r.handle, "KrxDaqlynLibInitialize"));
    auto* entry = init != nullptr ? static_cast<const std::uint8_t*>(init()) : nullptr;
    if (entry != nullptr) {
      l.base = *reinterpret_cast<void* const* const*>(entry + kBaseTableAt);
      l.dio = *reinterpret_cast<void* const* const*>(entry + kDioTableAt);
    }
  }
  // Both tables must be there; with one missing the library counts as absent.
  return l.base != nullptr && l.dio != nullptr;
}

// Load takes the lock on each call, and the tables do not change after the first attempt, so
// reading them afterwards without the lock is sound. F must match the slot's real signature, which
// the compiler cannot check.
template <typename F>
F* BaseOp(int slot) {
  return Load() ? reinterpret_cast<F*>(Lib().base[slot]) : nullptr;
}
template <typename F>
F* DioOp(int slot) {
  return Load() ? reinterpret_cast<F*>(Lib().dio[slot]) : nullptr;
}

// Converts zero-terminated UTF-16 to UTF-8. The pair D83D DE00 becomes 0x1F600 and then the bytes
// F0 9F 98 80. Looking at w[i + 1] stays inside the text, since w[i] is not the terminator. An
// unpaired surrogate is encoded as three bytes like other values below 0x10000.
std::string Narrow(const char16_t* w) {
  std::string out;
  for (std::size_t i = 0; w[i] != 0; ++i) {
    std::uint32_t c = w[i];
    if (c >= 0xD800 && c < 0xDC00 && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Negative library results become large unsigned codes, -1 being 4294967295, so callers test for
// nonzero, not for a sign.
std::uint32_t Code(std::int32_t r) { return static_cast<std::uint32_t>(r); }

}  // namespace

Selection SelectionFor(const std::string& description) {
  Selection s;
  // Copies at most kDescriptionChars - 1 characters, cutting longer text and leaving the last
  // element untouched. The unsigned cast keeps bytes from 0x80 up from being sign-extended.
  for (std::size_t k = 0; k < description.size() && k + 1 < static_cast<std::size_t>(kDescriptionChars); ++k) {
    s.description[k] = static_cast<unsigned char>(description[k]);
  }
  return s;
}

// Model VRN-5839 with board 2 gives "VRN-5839,BID#2".
std::string CardDescription(const std::string& model, std::uint32_t board_id) {
  return model + ",BID#" + std::to_string(board_id);
}

bool Loaded() { return Load(); }

void SetLibraryName(const std::string& name) {
  Library& l = Lib();
  std::lock_guard<std::mutex> g(l.lock);
  // Works only before the first load attempt, and Loaded() already makes one; after that the new
  // name is ignored.
  if (!l.tried) l.name = name;
}

Control NewControl(std::uint32_t kind) {
  auto* f = BaseOp<void*(std::uint32_t)>(kNewControl);
  return f ? f(kind) : nullptr;
}
void DisposeControl(Control c) {
  if (auto* f = BaseOp<void(void*)>(kDisposeControl); f && c) f(c);
}
Collection InstalledDevices(Control c) {
  auto* f = BaseOp<void*(void*)>(kInstalledDevices);
  return f && c ? f(c) : nullptr;
}
void DisposeCollection(Collection c) {
  if (auto* f = BaseOp<void(void*)>(kDisposeCollection); f && c) f(c);
}
// A null collection counts as empty, so loops over it simply do not run.
std::int32_t Count(Collection c) {
  auto* f = BaseOp<std::int32_t(void*)>(kItemCount);
  return f && c ? f(c) : 0;
}
Item ItemAt(Collection c, std::int32_t index) {
  auto* f = BaseOp<void*(void*, std::int32_t)>(kItemAt);
  return f && c ? f(c, index) : nullptr;
}
std::string Description(Item item) {
  if (item == nullptr) return {};
  // The text sits inside the item itself, so the item must still be alive here; the returned
  // string is a copy and outlives it.
  return Narrow(reinterpret_cast<const char16_t*>(static_cast<const std::uint8_t*>(item) + kDescriptionAt));
}

std::uint32_t Bind(Control c, const Selection& record) {
  auto* f = BaseOp<std::int32_t(void*, const void*)>(kBind);
  return f && c ? Code(f(c, &record)) : kNoLibrary;
}
std::uint32_t PortCount(Control c) {
  auto* f = DioOp<std::int32_t(void*)>(kPortCount);
  // Keeps the low 16 bits of the result, so 0x10002 would count as 2 ports.
  return f && c ? static_cast<std::uint32_t>(f(c)) & 0xFFFFu : 0;
}
Collection PortItems(Control c) {
  auto* f = DioOp<void*(void*)>(kPortItems);
  return f && c ? f(c) : nullptr;
}
std::uint32_t ApplyPortByte(Item port, std::uint8_t value) {
  auto* f = DioOp<std::int32_t(void*, std::uint8_t)>(kApplyPortByte);
  return f ? Code(f(port, value)) : kNoLibrary;
}
std::uint32_t ReadInputBit(Control c, std::int32_t port, std::int32_t bit, std::uint8_t* out) {
  auto* f = DioOp<std::int32_t(void*, std::int32_t, std::int32_t, std::uint8_t*)>(kReadInputBit);
  return f && c ? Code(f(c, port, bit, out)) : kNoLibrary;
}
std::uint32_t WriteOutputBit(Control c, std::int32_t port, std::int32_t bit, std::uint8_t value) {
  auto* f = DioOp<std::int32_t(void*, std::int32_t, std::int32_t, std::uint8_t)>(kWriteOutputBit);
  return f && c ? Code(f(c, port, bit, value)) : kNoLibrary;
}
std::uint32_t ReadOutputBit(Control c, std::int32_t port, std::int32_t bit, std::uint8_t* out) {
  auto* f = DioOp<std::int32_t(void*, std::int32_t, std::int32_t, std::uint8_t*)>(kReadOutputBit);
  return f && c ? Code(f(c, port, bit, out)) : kNoLibrary;
}

// Members are initialised in declaration order, so control_ must stay declared before devices_,
// which is obtained from it.
InstalledList::InstalledList() : control_(NewControl(kOutputSide)), devices_(InstalledDevices(control_)) {}

InstalledList::~InstalledList() {
  // The list goes first, while the control it came from still exists.
  DisposeCollection(devices_);
  DisposeControl(control_);
}

}  // namespace zeb::daq
