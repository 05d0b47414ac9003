// A client that calls every export of the motion API with generated bad
// arguments against running cards: null pointers, null, stale, forged and
// wrong-kind handles, indexes and counts out of range, NaN, infinities,
// huge values, empty and overlong strings, mixed with valid handles so that
// the calls reach past their first check. The exports and their handle
// kinds come from the public headers and the front's forwarder table (a
// list the build writes); each argument's type comes from the export's own
// function type.
//
//   e2e_bad_args_client --list
//   e2e_bad_args_client --seed N --calls N --device 0xAA000000 --robot 0xAE000000 --files DIR
//
// Before each call it prints "begin <n>" and "call <name> <arguments>",
// after it "done <n> <result>", and "end <calls>" once all are made, so
// that the test that runs it knows which call did not come back.
#include <dlfcn.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "mvx/devices.h"
#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/gcode.h"

namespace {

// ---- The exports

struct Export {
  const char* name;
  // Calls the export at `symbol` with generated arguments; its result.
  std::uint64_t (*call)(void* symbol, const Export& e);
  void* symbol = nullptr;
  std::string kinds;  // the forwarder table's handle kinds; empty when none is listed
};

template <typename F>
struct Signature;

std::vector<Export>& Exports() {
  static std::vector<Export> all;
  return all;
}

// ---- What a call is made of

enum Kind : unsigned { kDevice = 1, kMaster = 2, kAxis = 4, kGroup = 8, kCylinder = 16, kGm = 32 };

struct PoolHandle {
  void* value;
  unsigned kind;
};

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}
  std::mt19937_64& rng() { return rng_; }
  std::uint64_t Below(std::uint64_t n) { return n == 0 ? 0 : rng_() % n; }
  bool Chance(unsigned percent) { return Below(100) < percent; }

  template <typename T>
  T Integer() {
    using L = std::numeric_limits<T>;
    const T pool[] = {T(0), T(1), T(2), T(3), T(4), T(7), T(8), T(9), static_cast<T>(100), static_cast<T>(255),
                      static_cast<T>(256), static_cast<T>(1000), static_cast<T>(10001), static_cast<T>(65535),
                      static_cast<T>(65536), L::max(), static_cast<T>(L::max() - 1), L::min(),
                      static_cast<T>(-1), static_cast<T>(rng_())};
    return pool[Below(std::size(pool))];
  }
  double Real() {
    const double inf = std::numeric_limits<double>::infinity();
    const double pool[] = {0.0, 1.0, -1.0, 0.5, 10.0, 1000.0, -1000.0, 1e9, -1e9, std::nan(""), inf, -inf,
                           1e306, -1e306, std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                           std::numeric_limits<double>::denorm_min(), 2147483648.0,
                           static_cast<double>(static_cast<std::int64_t>(rng_() % 2000001) - 1000000) / 7.0};
    return pool[Below(std::size(pool))];
  }

 private:
  std::mt19937_64 rng_;
};

// Pointer arguments point into buffers of their own, one per argument
// position, large enough for any count an export may rightly take.
constexpr std::size_t kBufferBytes = 8u << 20;
constexpr std::size_t kFilledBytes = 64u << 10;

struct Context {
  Generator gen;
  std::vector<PoolHandle> valid;
  std::vector<PoolHandle> stale;
  std::vector<void*> forged;
  std::vector<std::unique_ptr<unsigned char[]>> buffers;
  std::vector<std::string> strings;
  std::vector<void*> handle_slots;  // MvxHandle* arguments point here
  std::string text;                 // the arguments of the current call
  const Export* current = nullptr;
  unsigned kinds = 0;        // what the current export's handle takes
  unsigned second_kinds = 0; // what its second argument takes, when a handle
  bool pointer_handle = false;
  int arg = 0;               // position of the argument being made (1 first)
  unsigned opened_kind = 0;  // kind of what an open export makes
  void* opened_slot = nullptr;

  explicit Context(std::uint64_t seed) : gen(seed) {}

  unsigned char* Buffer(int position) {
    while (static_cast<int>(buffers.size()) <= position) {
      buffers.emplace_back(new unsigned char[kBufferBytes]());
    }
    return buffers[position].get();
  }
  void Note(const std::string& s) {
    if (!text.empty()) text += ' ';
    text += s;
  }
  void* picked = nullptr;    // the handle the current call got first
  void* AnyHandle(unsigned want) {
    void* h = PickHandle(want);
    if (arg == 1) picked = h;
    return h;
  }
  void* PickHandle(unsigned want) {
    // Mostly one that the export takes, so that the call gets past its
    // handle check; otherwise null, stale, forged or of another kind.
    std::vector<void*> right, wrong;
    for (const PoolHandle& h : valid) (h.kind & want ? right : wrong).push_back(h.value);
    const unsigned pick = static_cast<unsigned>(gen.Below(100));
    if (pick < 60 && !right.empty()) {
      Note("handle");
      return right[gen.Below(right.size())];
    }
    if (pick < 70) {
      Note("null-handle");
      return nullptr;
    }
    std::vector<void*> old;
    for (const PoolHandle& h : stale) old.push_back(h.value);
    if (pick < 80 && !old.empty()) {
      Note("stale-handle");
      return old[gen.Below(old.size())];
    }
    if (pick < 90 && !forged.empty()) {
      Note("forged-handle");
      return forged[gen.Below(forged.size())];
    }
    if (!wrong.empty()) {
      Note("other-kind-handle");
      return wrong[gen.Below(wrong.size())];
    }
    Note("null-handle");
    return nullptr;
  }
};

Context* g_ctx = nullptr;

// Serial ports of the servo reader: COM links under the root to no device,
// or numbers with no port at all; never a port of this machine.
constexpr std::int32_t kPorts[] = {-1, 0, 1, 2, 9, 256, 0x7FFFFFFF, std::numeric_limits<std::int32_t>::min()};

// The exports that wait for as long as an argument says; the position of
// that argument (1 first), drawn from short waits only. The serial time-out
// of the servo reader is one of them: the read that follows waits that long.
struct WaitArg {
  const char* name;
  int position;
};
constexpr WaitArg kWaits[] = {{"CheckMotionEvent", 6}, {"CYLCheckEvent", 4}, {"IOUnitCheckEvent", 4},
                              {"DevCheckEvent", 3},    {"DevCheckEvent_All", 5}, {"DevCheckEvent_All", 6},
                              {"DevCheckEvent_All", 7}, {"ServoSetCom", 3}};

bool IsWaitArg(const Export& e, int position) {
  for (const WaitArg& w : kWaits) {
    if (position == w.position && std::strcmp(e.name, w.name) == 0) return true;
  }
  return false;
}

// The lengths that tell the size of the caller's own array, which the
// export may rightly use in full (it zeroes the arrays over their lengths):
// drawn beyond what the card has, never beyond the buffer behind them.
constexpr WaitArg kArrayLengths[] = {{"CheckMotionEvent", 4}, {"CheckMotionEvent", 5}};

bool IsArrayLength(const Export& e, int position) {
  for (const WaitArg& w : kArrayLengths) {
    if (position == w.position && std::strcmp(e.name, w.name) == 0) return true;
  }
  return false;
}


bool IsPortArg(const Export& e, int position) {
  return position == 1 && (std::strcmp(e.name, "ServoSetCom") == 0 || std::strcmp(e.name, "ServoGetAbsPosition") == 0);
}

std::uint32_t g_devices[2] = {0, 0};

template <typename R, typename... A>
R Noop(A...) {
  return R{};
}

// ---- One argument, by its type

template <typename T>
struct Maker {
  static T Make(Context& c) {
    const int at = c.arg;
    if constexpr (std::is_same_v<T, void*>) {
      // A handle where the export takes one, else a buffer.
      if (at == 1 && c.kinds != 0 && !c.pointer_handle) return c.AnyHandle(c.kinds);
      if (at == 2 && c.second_kinds != 0) return c.AnyHandle(c.second_kinds);
      if (std::strcmp(c.current->name, "RegCallBackFunc") == 0 && at == 2) {
        if (c.gen.Chance(50)) return c.Note("null"), nullptr;
        c.Note("callback");
        return reinterpret_cast<void*>(&Noop<void>);
      }
      if (c.gen.Chance(15)) return c.Note("null"), nullptr;
      unsigned char* b = c.Buffer(at);
      const unsigned char fill = static_cast<unsigned char>(c.gen.Below(256));
      std::memset(b, c.gen.Chance(50) ? 0 : fill, kFilledBytes);
      c.Note("buffer");
      return b;
    } else if constexpr (std::is_same_v<T, void**>) {
      // A pointer to a handle: one to close or act on, or a slot for what
      // an open makes.
      if (c.gen.Chance(10)) return c.Note("null"), nullptr;
      void** slot = &c.handle_slots[at];
      if (at == 1 && c.kinds != 0) {
        *slot = c.AnyHandle(c.kinds);
        if (c.opened_kind != 0) c.opened_slot = slot;  // a group that the first member makes
      } else {
        *slot = c.gen.Chance(70) ? nullptr : c.AnyHandle(~0u);
        c.opened_slot = slot;
        c.Note("out-handle");
      }
      return slot;
    } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
      if (c.gen.Chance(50)) return c.Note("null"), nullptr;
      c.Note("callback");
      return MakeNoop(static_cast<T>(nullptr));
    } else if constexpr (std::is_same_v<T, const char*>) {
      if (c.gen.Chance(12)) return c.Note("null"), nullptr;
      const std::size_t k = c.gen.Below(c.strings.size());
      c.Note("string" + std::to_string(k));
      return c.strings[k].c_str();
    } else if constexpr (std::is_pointer_v<T>) {
      using V = std::remove_cv_t<std::remove_pointer_t<T>>;
      if (c.gen.Chance(12)) return c.Note("null"), nullptr;
      unsigned char* b = c.Buffer(at);
      if constexpr (std::is_arithmetic_v<V>) {
        // The first value (a count in or out, or a table's first entry)
        // is a generated one; the rest of the table mostly the same.
        V* v = reinterpret_cast<V*>(b);
        std::string shown;
        const V first = Value<V>(c, &shown);
        for (std::size_t i = 0; i < kFilledBytes / sizeof(V); ++i) v[i] = i == 0 || c.gen.Chance(70) ? first : Quiet<V>(c);
        c.Note("ptr[" + shown + "]");
      } else {
        std::memset(b, c.gen.Chance(50) ? 0 : 0xA5, kFilledBytes);
        c.Note("record");
      }
      return reinterpret_cast<T>(b);
    } else {
      std::string shown;
      const T v = Value<T>(c, &shown);
      c.Note(shown);
      return v;
    }
  }

  template <typename V>
  static V Quiet(Context& c) {
    if constexpr (std::is_floating_point_v<V>) {
      return static_cast<V>(c.gen.Real());
    } else {
      return c.gen.Integer<V>();
    }
  }

  // A value of an argument (or of what a pointer argument points at) and
  // how it shows in the call's line.
  template <typename V>
  static V Value(Context& c, std::string* shown) {
    const int at = c.arg;
    if constexpr (std::is_floating_point_v<V>) {
      const double d = c.gen.Real();
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.6g", d);
      *shown = buf;
      return static_cast<V>(d);
    } else if constexpr (std::is_integral_v<V>) {
      V v = c.gen.Integer<V>();
      if (c.current != nullptr && IsWaitArg(*c.current, at)) {
        const V waits[] = {V(0), V(1), V(5), V(20)};
        v = waits[c.gen.Below(4)];
      } else if (c.current != nullptr && IsArrayLength(*c.current, at)) {
        const V lengths[] = {V(0), V(1), V(2), V(3), V(8), V(9), V(100), static_cast<V>(65535), static_cast<V>(1u << 20)};
        v = lengths[c.gen.Below(std::size(lengths))];
      } else if (c.current != nullptr && IsPortArg(*c.current, at)) {
        v = static_cast<V>(kPorts[c.gen.Below(std::size(kPorts))]);
      } else if (c.current != nullptr && at == 1 && std::strcmp(c.current->name, "DevOpen") == 0 && c.gen.Chance(60)) {
        v = static_cast<V>(g_devices[c.gen.Below(2)]);
      }
      *shown = std::to_string(static_cast<std::conditional_t<std::is_signed_v<V>, long long, unsigned long long>>(v));
      return v;
    } else {
      return V{};
    }
  }

  template <typename R, typename... A>
  static auto MakeNoop(R (*)(A...)) -> R (*)(A...) {
    return &Noop<R, A...>;
  }
};

template <typename R, typename... A>
struct Signature<R(A...)> {
  static std::uint64_t Call(void* symbol, const Export&) {
    Context& c = *g_ctx;
    c.arg = 0;
    // Arguments are made left to right (a braced list is evaluated in order).
    std::tuple<A...> args{MakeAt<A>(c)...};
    std::printf("call %s %s\n", c.current->name, c.text.c_str());
    std::fflush(stdout);
    auto* fn = reinterpret_cast<R (*)(A...)>(symbol);
    const R r = std::apply(fn, args);
    return static_cast<std::uint64_t>(r);
  }
  template <typename T>
  static T MakeAt(Context& c) {
    ++c.arg;
    return Maker<T>::Make(c);
  }
};

void AddExport(const char* name, std::uint64_t (*call)(void*, const Export&)) {
  Exports().push_back(Export{name, call, nullptr, {}});
}

void SetKinds(const char* name, const char* kinds) {
  for (Export& e : Exports()) {
    if (std::strcmp(e.name, name) == 0) e.kinds = kinds;
  }
}

// Kinds of the exports the forwarder table does not list: the front's own
// and the driver's own, and the G-code exports (their own handle).
void SetOwnKinds() {
  const std::pair<const char*, const char*> own[] = {
      {"DevClose", "*D|M"}, {"GpAddAxis", "*G"}, {"GpRemAxis", "G"}, {"GpOpen", "D"}, {"RbSetMode", "G"}};
  for (const auto& [n, k] : own) SetKinds(n, k);
  for (Export& e : Exports()) {
    if (std::strncmp(e.name, "Gm", 2) == 0 && std::strncmp(e.name, "GmDxf", 5) != 0) e.kinds = "gm";
    if (std::strcmp(e.name, "GmOpen") == 0) e.kinds = "D";
  }
}

unsigned KindBits(const std::string& k) {
  if (k == "gm") return kGm;
  unsigned bits = 0;
  std::string s = k;
  if (s.rfind("pair:", 0) == 0) s = s.substr(5, 1);
  if (!s.empty() && s[0] == '*') s = s.substr(1);
  if (s == "any") return kDevice | kMaster | kAxis | kGroup;
  for (char ch : s) {
    if (ch == 'D') bits |= kDevice;
    if (ch == 'M') bits |= kMaster;
    if (ch == 'A') bits |= kAxis;
    if (ch == 'G') bits |= kGroup;
    if (ch == 'C') bits |= kCylinder;
  }
  return bits;
}

// What an export that opens something makes, by its name.
unsigned OpenedKind(const char* name) {
  const std::pair<const char*, unsigned> opens[] = {{"DevOpen", kDevice}, {"AxOpen", kAxis}, {"GpOpen", kGroup},
                                                    {"RbOpen", kGroup},   {"GmOpen", kGm},   {"CYLCreate", kCylinder},
                                                    {"GpAddAxis", kGroup}};
  for (const auto& [n, k] : opens) {
    if (std::strcmp(n, name) == 0) return k;
  }
  return 0;
}

}  // namespace

#define MVX_BAD_ARGS_EXPORT(name) \
  static const bool badargs_##name = (AddExport(#name, &Signature<MvxFn_##name>::Call), true);
#define MVX_BAD_ARGS_KINDS(name, kinds)
#include "bad_args_exports.inc"
#undef MVX_BAD_ARGS_EXPORT
#undef MVX_BAD_ARGS_KINDS

namespace {

void LoadKinds() {
#define MVX_BAD_ARGS_EXPORT(name)
#define MVX_BAD_ARGS_KINDS(name, kinds) SetKinds(#name, kinds);
#include "bad_args_exports.inc"
#undef MVX_BAD_ARGS_EXPORT
#undef MVX_BAD_ARGS_KINDS
  SetOwnKinds();
}

// Every export by its name: in the front, else in the simulated card's
// driver library beside it (the few the front does not forward).
bool Resolve() {
  Dl_info info{};
  std::string driver;
  if (dladdr(reinterpret_cast<void*>(&Mvx_DevOpen), &info) != 0 && info.dli_fname != nullptr) {
    driver = (std::filesystem::path(info.dli_fname).parent_path() / "libKrvTessa.so").string();
  }
  void* tessa = driver.empty() ? nullptr : dlopen(driver.c_str(), RTLD_NOW | RTLD_LOCAL);
  bool all = true;
  for (Export& e : Exports()) {
    const std::string sym = std::string("Mvx_") + e.name;
    e.symbol = dlsym(RTLD_DEFAULT, sym.c_str());
    if (e.symbol == nullptr && tessa != nullptr) e.symbol = dlsym(tessa, sym.c_str());
    if (e.symbol == nullptr) {
      std::printf("missing %s\n", sym.c_str());
      all = false;
    }
  }
  return all;
}

// The handles of a fresh set: both devices, axes, a group of two axes,
// the robot, a cylinder and a G-code system. What the set before held is
// kept as stale handles (closed here, or left open but replaced).
void Refresh(Context& c) {
  for (const PoolHandle& h : c.valid) {
    if (h.kind == kGm) Mvx_GmClose(h.value);
    c.stale.push_back(h);
  }
  c.valid.clear();
  for (std::uint32_t number : g_devices) {
    MvxHandle dev = nullptr;
    if (Mvx_DevOpen(number, &dev) != MVX_SUCCESS) continue;
    c.valid.push_back({dev, kDevice});
    for (std::uint16_t a = 0; a < 6; ++a) {
      MvxHandle ax = nullptr;
      if (Mvx_AxOpen(dev, a, &ax) == MVX_SUCCESS) c.valid.push_back({ax, kAxis});
    }
    MvxHandle rb = nullptr;
    if (Mvx_RbOpen(dev, &rb) == MVX_SUCCESS) c.valid.push_back({rb, kGroup});
    MvxHandle gm = nullptr;
    if (Mvx_GmOpen(dev, &gm) == MVX_SUCCESS) c.valid.push_back({gm, kGm});
  }
  std::vector<void*> axes;
  for (const PoolHandle& h : c.valid) {
    if (h.kind == kAxis) axes.push_back(h.value);
  }
  if (axes.size() >= 6) {
    MvxHandle g = nullptr;
    if (Mvx_GpAddAxis(&g, axes[4]) == MVX_SUCCESS && Mvx_GpAddAxis(&g, axes[5]) == MVX_SUCCESS)
      c.valid.push_back({g, kGroup});
  }
  for (const PoolHandle& h : c.valid) {
    if (h.kind != kDevice) continue;
    const std::uint32_t outputs[3] = {0x100, 0, 0};
    MvxHandle cyl = nullptr;
    if (Mvx_CYLCreate(h.value, 0, outputs, 1, &cyl) == MVX_SUCCESS) c.valid.push_back({cyl, kCylinder});
    break;
  }
}

// Records the library never made that read as its records: the tag and
// driver name of each kind in front, zeros behind; and one of noise.
void Forge(Context& c) {
  static unsigned char blocks[8][4096];
  const std::uint8_t tags[] = {HANDLE_TAG_DEVICE, HANDLE_TAG_AXIS, HANDLE_TAG_GROUP, HANDLE_TAG_GROUPED_AXIS,
                               HANDLE_TAG_MASTER_DEVICE, HANDLE_TAG_CYLINDER, 0x00};
  for (std::size_t i = 0; i < std::size(tags); ++i) {
    HandleHeader h{};
    h.tag = tags[i];
    std::strncpy(h.library_name, "KrvTessa.DLL", sizeof h.library_name - 1);
    std::memcpy(blocks[i], &h, sizeof h);
    c.forged.push_back(blocks[i]);
  }
  for (unsigned char& b : blocks[7]) b = static_cast<unsigned char>(c.gen.Below(256));
  c.forged.push_back(blocks[7]);
}

void MakeStrings(Context& c, const std::filesystem::path& files) {
  const std::string junk = (files / "junk.txt").string();
  std::ofstream(junk) << "G01 X1 Y2\n\x01\x02\xff\n[section]\nkey=\n";
  c.strings = {"",
               std::string(70000, 'A'),
               (files / "no-such-file").string(),
               junk,
               (files / "out.txt").string(),
               "G01 X1000000000 F-1",
               std::string("\xff\xfe\x01", 3),
               (files / std::string(300, 'n')).string()};
}

int Run(std::uint64_t seed, std::uint64_t calls, const std::filesystem::path& files) {
  Context c(seed);
  g_ctx = &c;
  c.handle_slots.assign(16, nullptr);
  MakeStrings(c, files);
  Forge(c);
  Refresh(c);
  const std::size_t n = Exports().size();
  std::vector<std::size_t> order;
  for (std::uint64_t i = 0; i < calls; ++i) {
    if (i > 0 && i % 250 == 0) Refresh(c);
    // Every export once in each round of n calls, in a shuffled order.
    if (i % n == 0) {
      order.resize(n);
      for (std::size_t k = 0; k < n; ++k) order[k] = k;
      std::shuffle(order.begin(), order.end(), c.gen.rng());
    }
    const Export& e = Exports()[order[i % n]];
    c.current = &e;
    c.text.clear();
    c.kinds = e.kinds.empty() ? 0 : KindBits(e.kinds);
    c.pointer_handle = !e.kinds.empty() && (e.kinds[0] == '*');
    c.second_kinds = 0;
    if (e.kinds.rfind("pair:", 0) == 0 && e.kinds.size() >= 8) c.second_kinds = KindBits(e.kinds.substr(7, 1));
    if (std::strcmp(e.name, "GpAddAxis") == 0 || std::strcmp(e.name, "GpRemAxis") == 0) c.second_kinds = kAxis;
    c.opened_kind = OpenedKind(e.name);
    c.opened_slot = nullptr;
    c.picked = nullptr;
    std::printf("begin %" PRIu64 "\n", i);
    const std::uint64_t r = e.call(e.symbol, e);
    std::printf("done %" PRIu64 " 0x%08" PRIx64 "\n", i, r);
    std::fflush(stdout);
    if (std::strcmp(e.name, "GmClose") == 0 && r == MVX_SUCCESS) {
      // From now on a stale handle.
      for (std::size_t k = 0; k < c.valid.size(); ++k) {
        if (c.valid[k].value != c.picked) continue;
        c.stale.push_back(c.valid[k]);
        c.valid.erase(c.valid.begin() + static_cast<std::ptrdiff_t>(k));
        break;
      }
    }
    if (c.opened_kind != 0 && c.opened_slot != nullptr && r == MVX_SUCCESS) {
      void* made = *static_cast<void**>(c.opened_slot);
      if (made != nullptr) c.valid.push_back({made, c.opened_kind});
    }
  }
  // What is left open is closed, as an application would at its end.
  for (const PoolHandle& h : c.valid) {
    if (h.kind == kGm) Mvx_GmClose(h.value);
  }
  for (const PoolHandle& h : c.valid) {
    if (h.kind != kDevice) continue;
    MvxHandle d = h.value;
    while (Mvx_DevClose(&d) == MVX_SUCCESS && d != nullptr) {
    }
  }
  std::printf("end %" PRIu64 "\n", calls);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t seed = 1, calls = 1000;
  std::filesystem::path files = std::filesystem::temp_directory_path();
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "0";
    if (a == "--list") list = true;
    if (a == "--seed") seed = std::strtoull(v, nullptr, 0), ++i;
    if (a == "--calls") calls = std::strtoull(v, nullptr, 0), ++i;
    if (a == "--device") g_devices[0] = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 0)), ++i;
    if (a == "--robot") g_devices[1] = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 0)), ++i;
    if (a == "--files") files = v, ++i;
  }
  LoadKinds();
  if (list) {
    for (const Export& e : Exports()) std::printf("Mvx_%s\n", e.name);
    return 0;
  }
  if (!Resolve()) return 3;
  return Run(seed, calls, files);
}
