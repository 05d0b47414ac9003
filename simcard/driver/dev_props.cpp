/*
 * Gets and sets numbered properties through a device, axis or group handle, and serves the
 * device's own ones from a single table. An export runs inside Guarded and calls GetByKind or
 * SetByKind, which pass axis and group handles to their own modules and a device handle to
 * DevGetProperty or DevSetProperty. Those two look the id up in kRows and see the device only
 * through DevPropFacts, values gathered from the record, and DevParamAccess, firmware parameters
 * reached here over the device's pipe. No value is kept between calls: a parameter is requested
 * again for each get, while feature words and open-reply fields come from the record.
 */
#include "simcard/driver/dev_props.h"

#include <cstdio>
#include <cstring>

#include "mvx/exports.h"
#include "mvx/types.h"
#include "platform/registry/dynlib.h"
#include "platform/registry/registry.h"
#include "platform/services/service_manager.h"
#include "simcard/driver/axis_handles.h"
#include "simcard/driver/axis_props.h"
#include "simcard/driver/dev_open.h"
#include "simcard/driver/group_handles.h"
#include "simcard/driver/group_props.h"
#include "simcard/driver/pipe_client.h"
#include "simcard/driver/prop_shapes.h"
#include "simcard/protocol/fw_params.h"

// This library's version, which the driver-version property reads back from
// the library's own file.
MVX_FILE_VERSION_MARKER();

namespace tessa {
namespace {

using simcard::FwParamId;

// How a property's get treats the caller's length.
enum class Len : std::uint8_t {
  // Unchanged on success only: a length below 4 is refused and set to 4. A longer buffer is
  // accepted and gets just its first four bytes written.
  kAny,        // a 4-byte word; the length is not changed
  kExactly4,   // another length is refused with the length 4
  kAtLeast8,   // an 8-byte value
  kText,       // a NUL-terminated text
};

// Where a property's value comes from.
enum class Src : std::uint8_t {
  // Both `arg` here and `param` below are the one Row::arg field, so its meaning depends on the
  // source of the row.
  kFeature,      // FeatureBlock word at `arg`
  kOpenInfo,     // a field of the open reply
  kMailbox,      // firmware parameter `param`, into a word of the getter's own
  kMailboxRaw,   // firmware parameter `param`, straight into the caller's buffer
  kMailboxDiv50, // firmware parameter `param`, divided by 50
  kFileVersion,  // service program (207) or this library (208)
  kNibbleText,   // nibble text of firmware parameter `param`
  kFixedText,    // "0.0.0.0"
};

// What a set answers: kReadOnly gives the read-only error, kNo gives the same answer as an unknown
// id, and kMailbox writes the firmware parameter in Row::arg.
enum class Set : std::uint8_t { kReadOnly, kNo, kMailbox };

struct Row {
  std::uint32_t id;
  Src src;
  Len len;
  Set set;
  // Not read for open-info, file-version and fixed-text rows, which go by the id or by the source
  // alone.
  std::uint32_t arg;  // FeatureBlock offset or firmware parameter
};

// Source and length rule must be changed together, since DevGetProperty branches on the length
// rule first. Word sources under kAny go through GetWord, which has no case for kMailbox;
// kExactly4 reads `arg` as a firmware parameter without looking at the source; kAtLeast8 knows the
// fixed text and otherwise copies open_info_a; kText knows file versions and otherwise reads
// nibble text. A row with Set::kMailbox also needs a firmware parameter in `arg`, because the same
// field is used for the write.
constexpr Row kRows[] = {
    {MVX_PROP_DEV_MOTION_FEATURE_FLAGS, Src::kFeature, Len::kAny, Set::kReadOnly, 8},
    {MVX_PROP_DEV_AXIS_COUNT, Src::kFeature, Len::kAny, Set::kReadOnly, 0},
    {MVX_PROP_DEV_IO_FEATURE_FLAGS, Src::kFeature, Len::kAny, Set::kReadOnly, 4},
    {MVX_PROP_DEV_FEATURE_3, Src::kFeature, Len::kAny, Set::kReadOnly, 12},
    {MVX_PROP_DEV_FEATURE_6, Src::kFeature, Len::kAny, Set::kReadOnly, 16},
    {MVX_PROP_DEV_FEATURE_7, Src::kFeature, Len::kAny, Set::kReadOnly, 20},
    {MVX_PROP_DEV_FEATURE_8, Src::kFeature, Len::kAny, Set::kReadOnly, 24},
    {MVX_PROP_DEV_FEATURE_9, Src::kFeature, Len::kAny, Set::kReadOnly, 28},
    {MVX_PROP_DEV_FEATURE_10, Src::kFeature, Len::kAny, Set::kReadOnly, 32},
    {MVX_PROP_DEV_FEATURE_11, Src::kFeature, Len::kAny, Set::kNo, 36},
    {MVX_PROP_DEV_EMG_FEATURE_FLAGS, Src::kFeature, Len::kAny, Set::kReadOnly, 40},
    {MVX_PROP_DEV_FEATURE_50, Src::kFeature, Len::kAny, Set::kNo, 44},
    {MVX_PROP_DEV_FEATURE_51, Src::kFeature, Len::kAny, Set::kNo, 48},
    {MVX_PROP_DEV_FEATURE_52, Src::kFeature, Len::kAny, Set::kNo, 52},
    {MVX_PROP_DEV_FEATURE_54, Src::kFeature, Len::kAny, Set::kNo, 56},
    {MVX_PROP_DEV_FEATURE_55, Src::kFeature, Len::kAny, Set::kNo, 60},
    {MVX_PROP_DEV_FEATURE_56, Src::kFeature, Len::kAny, Set::kNo, 64},
    {MVX_PROP_DEV_BOARD_ID, Src::kOpenInfo, Len::kAny, Set::kReadOnly, 0},
    {MVX_PROP_DEV_OPEN_INFO_203, Src::kOpenInfo, Len::kAtLeast8, Set::kReadOnly, 0},
    {MVX_PROP_DEV_OPEN_INFO_204, Src::kOpenInfo, Len::kAny, Set::kReadOnly, 0},
    {MVX_PROP_DEV_OPEN_INFO_205, Src::kOpenInfo, Len::kAny, Set::kReadOnly, 0},
    {MVX_PROP_DEV_OPEN_INFO_206, Src::kOpenInfo, Len::kAny, Set::kReadOnly, 0},
    {MVX_PROP_DEV_SERVICE_VERSION, Src::kFileVersion, Len::kText, Set::kReadOnly, 0},
    {MVX_PROP_DEV_DRIVER_VERSION, Src::kFileVersion, Len::kText, Set::kReadOnly, 0},
    {MVX_PROP_DEV_FIRMWARE_VERSION, Src::kNibbleText, Len::kText, Set::kNo, simcard::FWP_DEV_FW_VERSION},
    {MVX_PROP_DEV_VERSION_219, Src::kNibbleText, Len::kText, Set::kReadOnly, simcard::FWP_DEV_VERSION_219},
    {MVX_PROP_DEV_EMG_LOGIC, Src::kMailbox, Len::kExactly4, Set::kMailbox, simcard::FWP_DEV_EMG_LOGIC},
    {MVX_PROP_DEV_VERSION_221, Src::kFixedText, Len::kAtLeast8, Set::kNo, 0},
    {MVX_PROP_DEV_EMG_FILTER_TIME, Src::kMailboxRaw, Len::kAny, Set::kMailbox, simcard::FWP_DEV_EMG_FILTER_TIME},
    {MVX_PROP_DEV_MULTI_CMP_AXIS_ENABLE, Src::kMailboxRaw, Len::kAny, Set::kNo, simcard::FWP_DEV_MULTI_CMP_AXIS_ENABLE},
    {MVX_PROP_DEV_MULTI_CMP_OUT_CHANNEL, Src::kMailboxRaw, Len::kAny, Set::kNo, simcard::FWP_DEV_MULTI_CMP_OUT_CHANNEL},
    {MVX_PROP_DEV_MULTI_CMP_PULSE_LOGIC, Src::kMailboxRaw, Len::kAny, Set::kNo, simcard::FWP_DEV_MULTI_CMP_PULSE_LOGIC},
    {MVX_PROP_DEV_MULTI_CMP_PULSE_WIDTH, Src::kMailboxDiv50, Len::kAny, Set::kNo, simcard::FWP_DEV_MULTI_CMP_PULSE_WIDTH},
    {MVX_PROP_DEV_PARAM_251, Src::kMailbox, Len::kExactly4, Set::kNo, simcard::FWP_DEV_251},
    {MVX_PROP_DEV_PARAM_252, Src::kMailbox, Len::kExactly4, Set::kNo, simcard::FWP_DEV_252},
    {MVX_PROP_DEV_PARAM_258, Src::kMailbox, Len::kExactly4, Set::kNo, simcard::FWP_DEV_258},
    {MVX_PROP_DEV_MULTI_TRIG_PULSE_MODE, Src::kMailboxRaw, Len::kAny, Set::kNo, simcard::FWP_DEV_MULTI_TRIG_PULSE_MODE},
    {MVX_PROP_DEV_MULTI_TRIG_AUTO_EMPTY_EN, Src::kMailboxRaw, Len::kAny, Set::kNo, simcard::FWP_DEV_MULTI_TRIG_AUTO_EMPTY_EN},
};

// Linear search in which the first matching row wins; null means that the device has no such
// property.
const Row* FindRow(std::uint32_t id) {
  for (const Row& r : kRows)
    if (r.id == id) return &r;
  return nullptr;
}

std::uint32_t OpenInfoWord(const DevPropFacts& f, std::uint32_t id) {
  switch (id) {
    case MVX_PROP_DEV_BOARD_ID: return f.board_id;
    case MVX_PROP_DEV_OPEN_INFO_204: return f.open_info_d;
    case MVX_PROP_DEV_OPEN_INFO_205: return f.open_info_b;
    // Also the answer for an id without a case, so a new four-byte open-info row needs its own
    // case here. Property 203 does not come this way: its eight-byte rule is handled in
    // DevGetProperty.
    default: return f.open_info_c;  // 206
  }
}

// Copies bytes instead of assigning through a cast pointer, because the caller's buffer need not
// be aligned for a 32-bit word.
void Store4(void* buffer, std::uint32_t word) { std::memcpy(buffer, &word, 4); }

MvxErrorCode GetWord(const Row& r, const DevPropFacts& f, DevParamAccess& params, void* buffer) {
  switch (r.src) {
    case Src::kFeature: {
      std::uint32_t word = 0;
      // `arg` is a byte offset, so offset 8 reads bytes 8 to 11 of the block; it must leave four
      // bytes inside FeatureBlock. Without a block the property reads as 0 and still succeeds.
      if (f.features != nullptr)
        std::memcpy(&word, reinterpret_cast<const unsigned char*>(f.features) + r.arg, 4);
      Store4(buffer, word);
      return MVX_SUCCESS;
    }
    case Src::kOpenInfo:
      Store4(buffer, OpenInfoWord(f, r.id));
      return MVX_SUCCESS;
    case Src::kMailboxRaw: {
      // The read lands in the caller's buffer as it came back, whatever its status.
      std::uint32_t word;
      // Starts from the caller's own bytes because Read takes the word as input as well as output;
      // if a read leaves the word alone, the buffer keeps what it held.
      std::memcpy(&word, buffer, 4);
      MvxErrorCode st = params.Read(static_cast<FwParamId>(r.arg), &word);
      Store4(buffer, word);
      return st;
    }
    case Src::kMailboxDiv50: {
      std::uint32_t word = 0;
      MvxErrorCode st = params.Read(static_cast<FwParamId>(r.arg), &word);
      // Integer division drops the remainder: 1000 gives 20, 120 gives 2 and 49 gives 0. The
      // quotient is stored even when the read failed, and the status tells the caller whether to
      // use it.
      Store4(buffer, word / 50u);
      return st;
    }
    default:
      return MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
  }
}

}  // namespace

// Derives the shape list from kRows, so a new row appears here without a second table to maintain.
// A property counts as settable only with Set::kMailbox.
std::vector<PropShape> DevPropShapes() {
  std::vector<PropShape> shapes;
  for (const Row& r : kRows) {
    PropKind kind = PropKind::kWord;
    // The fixed text must be caught before the length test: its row carries kAtLeast8 and would
    // otherwise be listed as a 64-bit number.
    if (r.len == Len::kText || r.src == Src::kFixedText) {
      kind = PropKind::kText;
    } else if (r.len == Len::kAtLeast8) {
      kind = PropKind::kU64;
    }
    shapes.push_back({r.id, kind, true, r.set == Set::kMailbox, false});
  }
  return shapes;
}

// The length rule is checked before the value is fetched, except for texts, whose size is known
// only once they are built. An unknown id leaves both buffer and length alone.
MvxErrorCode DevGetProperty(const DevPropFacts& facts, DevParamAccess& params, std::uint32_t id,
                            void* buffer, std::uint32_t* len) {
  const Row* r = FindRow(id);
  if (r == nullptr) return MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
  switch (r->len) {
    case Len::kAny:
      // A buffer shorter than the word takes nothing.
      if (*len < 4) {
        *len = 4;
        return MVX_ERR_DATA_SIZE_WRONG;
      }
      return GetWord(*r, facts, params, buffer);

    case Len::kExactly4: {
      if (*len != 4) {
        *len = 4;
        return MVX_ERR_DATA_SIZE_WRONG;
      }
      std::uint32_t word = 0;
      MvxErrorCode st = params.Read(static_cast<FwParamId>(r->arg), &word);
      // Unlike the raw mailbox rows, a failed read here leaves the caller's buffer untouched.
      if (st != MVX_SUCCESS) return st;
      Store4(buffer, word);
      *len = 4;
      return MVX_SUCCESS;
    }

    case Len::kAtLeast8:
      // A short buffer gets the invalid-parameter answer here, not the wrong-size answer of the
      // four-byte rules, but the needed length is reported in the same way.
      if (*len < 8) {
        *len = 8;
        return MVX_ERR_INVALID_INPUT_PARAM;
      }
      if (r->src == Src::kFixedText) {
        // Seven characters and the terminating NUL make exactly eight bytes. The length stays as
        // the caller gave it, so 16 remains 16, while the number below sets it to 8.
        std::memcpy(buffer, "0.0.0.0", 8);
      } else {
        std::memcpy(buffer, &facts.open_info_a, 8);
        *len = 8;
      }
      return MVX_SUCCESS;

    case Len::kText:
      if (r->src == Src::kFileVersion) {
        // Exactly two rows have this source, so any id other than the service version means this
        // library's file.
        const std::string& file =
            id == MVX_PROP_DEV_SERVICE_VERSION ? facts.service_program : facts.driver_library;
        return TessaFileVersionText(file, buffer, len);
      } else {
        std::uint32_t word = 0;
        MvxErrorCode st = params.Read(static_cast<FwParamId>(r->arg), &word);
        if (st != MVX_SUCCESS) return st;
        return CopyVersionText(NibbleVersionText(word), buffer, len);
      }
  }
  return MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
}

// The order of the checks decides the answer when several things are wrong: a null buffer comes
// before an unknown id, and a read-only property is reported as such whatever the length.
MvxErrorCode DevSetProperty(DevParamAccess& params, std::uint32_t id, const void* buffer,
                            std::uint32_t len) {
  if (buffer == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  const Row* r = FindRow(id);
  if (r == nullptr || r->set == Set::kNo) return MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
  if (r->set == Set::kReadOnly) return MVX_ERR_PROPERTY_ID_READ_ONLY;
  if (len != 4) return MVX_ERR_DATA_SIZE_WRONG;
  std::uint32_t word;
  std::memcpy(&word, buffer, 4);
  return params.Write(static_cast<FwParamId>(r->arg), word);
}

std::string FileVersionText(const platform::FileVersion& v) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u.", unsigned{v.major}, v.minor & 0xFFu,
                unsigned{v.build}, v.revision & 0xFFu);
  return text;
}

// Prints the low 16 bits as four hexadecimal digits, highest first, and ignores the upper half:
// 0x1234 gives "1.2.3.4." and 0x10AF gives "1.0.a.f.". The result is therefore always eight
// characters long.
std::string NibbleVersionText(std::uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "%x.%x.%x.%x.", (word >> 12) & 0xFu, (word >> 8) & 0xFu,
                (word >> 4) & 0xFu, word & 0xFu);
  return text;
}

// Copies all or nothing. The strict comparison leaves room for the NUL: "1.2.3.4." has n = 8 and
// needs a length of 9, so a length of 8 copies nothing. The length becomes n + 1 either way, which
// lets a refused caller retry with the right size.
MvxErrorCode CopyVersionText(const std::string& text, void* buffer, std::uint32_t* len) {
  const auto n = static_cast<std::uint32_t>(text.size());
  const bool fits = n < *len;
  if (fits) std::memcpy(buffer, text.c_str(), n + 1);
  *len = n + 1;
  return fits ? MVX_SUCCESS : MVX_ERR_INVALID_INPUT_PARAM;
}

MvxErrorCode TessaFileVersionText(const std::string& path, void* buffer, std::uint32_t* len) {
  platform::FileVersion v;
  // An empty path is how the two path functions' callers learn of a failed lookup, and it ends
  // here as an error with the length unchanged.
  if (path.empty() || !platform::ReadFileVersion(path, &v)) return MVX_ERR_INVALID_INPUT_PARAM;
  return CopyVersionText(FileVersionText(v), buffer, len);
}

namespace {

// Device parameters through the device's pipe (index 0, sub-index 0).
class PipeParams : public DevParamAccess {
 public:
  // Keeps only a reference, so the object must not outlive the device record; both users create it
  // on the stack for one call.
  explicit PipeParams(DevHandleBlock& dev) : dev_(dev) {}
  MvxErrorCode Read(std::uint16_t id, std::uint32_t* word) override {
    // The same word is sent with the request and receives the reply, so callers must initialise it
    // first.
    return TessaMailbox(&dev_.pipe, simcard::IOCTL_DEV_READ_MAILBOX, 0, id, 0, 1, word, word);
  }
  MvxErrorCode Write(std::uint16_t id, std::uint32_t word) override {
    return TessaMailbox(&dev_.pipe, simcard::IOCTL_DEV_WRITE_MAILBOX, 0, id, 0, 1, &word, nullptr);
  }

 private:
  DevHandleBlock& dev_;
};

}  // namespace

MvxErrorCode TessaDevGetProperty(DevHandleBlock& dev, std::uint32_t id, void* buffer, std::uint32_t* len) {
  DevPropFacts facts;
  // Borrowed from the record, not copied; the record refills this block in place, so the address
  // stays good.
  facts.features = dev.features.get();
  facts.open_info_a = dev.open_info_a;
  facts.open_info_b = dev.open_info_b;
  facts.open_info_c = dev.open_info_c;
  facts.open_info_d = dev.open_info_d;
  facts.board_id = dev.board_id;
  // The paths are looked up only for the id that needs them, which spares other properties the
  // registry and service queries.
  if (id == MVX_PROP_DEV_SERVICE_VERSION) facts.service_program = ServiceProgramPath(dev.device_number);
  if (id == MVX_PROP_DEV_DRIVER_VERSION) facts.driver_library = DriverLibraryPath();
  PipeParams params(dev);
  return DevGetProperty(facts, params, id, buffer, len);
}

MvxErrorCode TessaDevSetProperty(DevHandleBlock& dev, std::uint32_t id, const void* buffer,
                                 std::uint32_t len) {
  PipeParams params(dev);
  return DevSetProperty(params, id, buffer, len);
}

// Goes from the device's registry entry to its service name and from there to the service's
// command. The number is padded to eight hex digits, so 0x2000001 is looked up as "Dev#02000001".
// A failure at any step returns an empty string.
std::string ServiceProgramPath(std::uint32_t device_number) {
  char key[160];
  std::snprintf(key, sizeof key, "%sDev#%08x", MVX_MOTION_DEVICE_KEY, device_number);
  platform::RegistryKey dev;
  if (platform::RegistryKey::Open(key, &dev) != platform::RegStatus::kOk) return {};
  std::string service;
  if (dev.ReadString("ServiceName", &service) != platform::RegStatus::kOk || service.empty()) return {};
  platform::ServiceConfig config;
  if (platform::ReadServiceConfig(service, &config) != 0 || config.command.empty()) return {};
  // The first element is the program; the elements after it are its arguments and have no place in
  // a file path.
  return config.command.front();
}

std::string DriverLibraryPath() {
  // Passing the address of a function in this library finds the library's own file, not that of
  // the program that loaded it.
  return platform::ModuleFileOf(reinterpret_cast<const void*>(&DriverLibraryPath));
}

namespace {

// The device record behind a property export's handle, or the answer for a
// handle that is none. Device handles are served here; axis and group
// handles go to their own tables before this.
MvxErrorCode DeviceOf(MvxHandle handle, DevHandleBlock** dev) {
  if (handle == nullptr) return MVX_ERR_INVALID_HANDLE;
  switch (TagOfKnownHandle(handle)) {
    case HANDLE_TAG_DEVICE:
      if (!IsDevHandle(handle)) return MVX_ERR_INVALID_HANDLE;
      *dev = static_cast<DevHandleBlock*>(handle);
      return MVX_SUCCESS;
    case HANDLE_TAG_AXIS:
    case HANDLE_TAG_GROUPED_AXIS:
      // Callers try AxisOf first, so a handle with an axis tag arrives here only when that gave no
      // record.
      return MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
    default:
      return MVX_ERR_INVALID_HANDLE;
  }
}

// The record behind a group handle that is open on the service, or the
// answer for one that is not.
MvxErrorCode OpenGroupOf(MvxHandle handle, GpHandleBlock** group) {
  GpHandleBlock* g = GroupOf(handle);
  if (g == nullptr) return MVX_ERR_INVALID_HANDLE;
  // A zero token marks a group record that is not open on the service; the error to return then
  // depends on the record, and `group` is left unset.
  if (g->token == 0) return GroupNotOpenAnswer(*g);
  *group = g;
  return MVX_SUCCESS;
}

MvxErrorCode GetByKind(MvxHandle handle, std::uint32_t id, void* buffer, std::uint32_t* len) {
  if (AxHandleBlock* axis = AxisOf(handle)) return TessaAxGetProperty(*axis, id, buffer, len);
  // Decided by the tag, so a group handle without an open group gets its answer from OpenGroupOf
  // and never reaches the device branch.
  if (TagOfKnownHandle(handle) == HANDLE_TAG_GROUP) {
    GpHandleBlock* g = nullptr;
    const MvxErrorCode st = OpenGroupOf(handle, &g);
    return st != MVX_SUCCESS ? st : TessaGpGetProperty(*g, id, buffer, len);
  }
  DevHandleBlock* dev = nullptr;
  MvxErrorCode st = DeviceOf(handle, &dev);
  return st != MVX_SUCCESS ? st : TessaDevGetProperty(*dev, id, buffer, len);
}

// Must try the handle kinds in the same order as GetByKind, so that one handle leads to the same
// record for get and set.
MvxErrorCode SetByKind(MvxHandle handle, std::uint32_t id, const void* buffer, std::uint32_t len) {
  if (AxHandleBlock* axis = AxisOf(handle)) return TessaAxSetProperty(*axis, id, buffer, len);
  if (TagOfKnownHandle(handle) == HANDLE_TAG_GROUP) {
    GpHandleBlock* g = nullptr;
    const MvxErrorCode st = OpenGroupOf(handle, &g);
    return st != MVX_SUCCESS ? st : TessaGpSetProperty(*g, id, buffer, len);
  }
  DevHandleBlock* dev = nullptr;
  MvxErrorCode st = DeviceOf(handle, &dev);
  return st != MVX_SUCCESS ? st : TessaDevSetProperty(*dev, id, buffer, len);
}

template <typename F>
MvxErrorCode Guarded(F f) {
  // Exceptions must not cross the C interface. Whatever is thrown below, not just a failed
  // allocation, comes back as the out-of-memory code.
  try {
    return f();
  } catch (...) {
    return MVX_ERR_OUT_OF_MEMORY;
  }
}

// `len` is this function's own copy, so a needed size written back on a refusal is lost and the
// caller sees only the error code.
MvxErrorCode GetFixed(MvxHandle handle, std::uint32_t id, void* value, std::uint32_t len) {
  return Guarded([&] { return GetByKind(handle, id, value, &len); });
}

}  // namespace

}  // namespace tessa

using tessa::Guarded;

MVX_BEGIN_C

MvxErrorCode Mvx_GetProperty(MvxHandle handle, uint32_t id, void* buffer, uint32_t* len) {
  // The one getter that hands the length back, and so the one to use for learning how large a
  // buffer must be.
  return Guarded([&] { return tessa::GetByKind(handle, id, buffer, len); });
}
// The typed getters keep the length private: their callers see only the result.
MvxErrorCode Mvx_GetU32Property(MvxHandle handle, uint32_t id, uint32_t* value) {
  return tessa::GetFixed(handle, id, value, 4);
}
MvxErrorCode Mvx_GetI32Property(MvxHandle handle, uint32_t id, int32_t* value) {
  return tessa::GetFixed(handle, id, value, 4);
}
MvxErrorCode Mvx_GetF64Property(MvxHandle handle, uint32_t id, double* value) {
  // With a length of 8, device properties that demand exactly four bytes refuse this getter.
  return tessa::GetFixed(handle, id, value, 8);
}
MvxErrorCode Mvx_GetStringProperty(MvxHandle handle, uint32_t id, char* text) {
  // The caller's buffer must hold kTypedTextLength bytes, since that size is claimed on its
  // behalf.
  return tessa::GetFixed(handle, id, text, tessa::kTypedTextLength);
}

MvxErrorCode Mvx_SetProperty(MvxHandle handle, uint32_t id, const void* buffer, uint32_t len) {
  return Guarded([&] { return tessa::SetByKind(handle, id, buffer, len); });
}
MvxErrorCode Mvx_SetU32Property(MvxHandle handle, uint32_t id, uint32_t value) {
  return Guarded([&] { return tessa::SetByKind(handle, id, &value, 4); });
}
MvxErrorCode Mvx_SetI32Property(MvxHandle handle, uint32_t id, int32_t value) {
  return Guarded([&] { return tessa::SetByKind(handle, id, &value, 4); });
}
MvxErrorCode Mvx_SetF64Property(MvxHandle handle, uint32_t id, double value) {
  // Writable device properties take exactly four bytes, so on a device handle this answers with
  // the wrong-size error for them.
  return Guarded([&] { return tessa::SetByKind(handle, id, &value, 8); });
}
MvxErrorCode Mvx_SetStringProperty(MvxHandle handle, uint32_t id, const char* text) {
  return Guarded([&] { return tessa::SetByKind(handle, id, text, tessa::kTypedTextLength); });
}

MVX_END_C
