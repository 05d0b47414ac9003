#include "simcard/driver/config_load.h"

#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "mvx/exports.h"
#include "platform/core/user_file.h"
#include "simcard/driver/axis_handles.h"
#include "simcard/driver/axis_props.h"
#include "simcard/driver/dev_open.h"
#include "simcard/driver/dev_props.h"
#include "simcard/driver/group_handles.h"
#include "simcard/driver/group_props.h"
#include "simcard/driver/handles.h"

namespace tessa {
namespace {

// ---- The readers

// A key's value as the format's readers see it: at most 99 characters.
constexpr std::size_t kValueBuffer = 100;

struct Value {
  char text[kValueBuffer];
};

Value Fetch(std::string_view section, std::string_view key, const platform::IniText& ini) {
  Value v;
  ini.String(section, key, "", v.text, sizeof v.text);
  return v;
}

bool CSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The base-10 digits after blanks and an optional sign; the magnitude is
// held at a cap above every 32-bit value, so that it never wraps.
struct Digits {
  bool negative = false;
  bool any = false;
  std::uint64_t magnitude = 0;
};

Digits Scan(const char* s) {
  constexpr std::uint64_t kCap = std::uint64_t{1} << 33;
  Digits d;
  while (CSpace(*s)) ++s;
  if (*s == '+' || *s == '-') d.negative = *s++ == '-';
  for (; *s >= '0' && *s <= '9'; ++s) {
    d.any = true;
    d.magnitude = d.magnitude * 10 + static_cast<std::uint64_t>(*s - '0');
    if (d.magnitude > kCap) d.magnitude = kCap;
  }
  return d;
}

// strtoul with a 32-bit unsigned long.
std::uint32_t Unsigned32(const char* s) {
  const Digits d = Scan(s);
  if (!d.any) return 0;
  if (d.magnitude > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  const auto m = static_cast<std::uint32_t>(d.magnitude);
  return d.negative ? 0u - m : m;
}

// strtol with a 32-bit long.
std::int32_t Signed32(const char* s) {
  const Digits d = Scan(s);
  if (!d.any) return 0;
  if (d.negative) {
    if (d.magnitude > 0x80000000u) return INT32_MIN;
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(d.magnitude));
  }
  if (d.magnitude > 0x7FFFFFFFu) return INT32_MAX;
  return static_cast<std::int32_t>(d.magnitude);
}

// strtod in the C locale.
double Decimal(const char* s) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (c_locale == static_cast<locale_t>(nullptr)) return std::strtod(s, nullptr);
  return strtod_l(s, nullptr, c_locale);
}

// ---- The image's fields

template <std::size_t N>
constexpr const ConfigField* FieldOf(const ConfigField (&fields)[N], std::uint32_t property) {
  for (const ConfigField& f : fields)
    if (f.property == property) return &f;
  return nullptr;
}

// Whether a field carries the property; the compile-time checks use it
// rather than FieldOf, since a pointer compared in a constant expression
// stops being constant under the undefined-behaviour sanitizer.
template <std::size_t N>
constexpr bool HasField(const ConfigField (&fields)[N], std::uint32_t property) {
  for (const ConfigField& f : fields)
    if (f.property == property) return true;
  return false;
}

template <typename T>
void Put(unsigned char* record, std::size_t offset, T value) {
  std::memcpy(record + offset, &value, sizeof value);
}

constexpr char kDeviceSection[] = "Device Config";
constexpr char kRobotSection[] = "SCARA Config";
constexpr std::size_t kFirstRobotOffset = offsetof(ConfigImageHeader, csys);

void ReadField(const ConfigField& f, std::string_view section, const platform::IniText& ini,
               unsigned char* record) {
  switch (f.kind) {
    case FieldKind::kU8:
      Put(record, f.offset, static_cast<std::uint8_t>(TessaIniReadU32(section, f.key, ini) & 0xFFu));
      break;
    case FieldKind::kU32:
      Put(record, f.offset, TessaIniReadU32(section, f.key, ini));
      break;
    case FieldKind::kI32:
      Put(record, f.offset, TessaIniReadI32(section, f.key, ini));
      break;
    case FieldKind::kF64:
      Put(record, f.offset, TessaIniReadF64(section, f.key, ini));
      break;
  }
}

// ---- The apply steps

struct Step {
  std::uint16_t property;
  bool stops;  // a refusal ends the apply with its code; others are ignored
};

// Runs steps in order: set(property) answers each step's result.
template <std::size_t N, typename Set>
MvxErrorCode RunSteps(const Step (&steps)[N], std::size_t first, std::size_t count, Set set) {
  for (std::size_t i = first; i < first + count; ++i) {
    const MvxErrorCode rc = set(steps[i].property);
    if (steps[i].stops && rc != MVX_SUCCESS) return rc;
  }
  return MVX_SUCCESS;
}

// The device settings: only the first one's result is the answer.
constexpr std::uint16_t kDeviceSteps[] = {220, 222, 223, 224, 225, 226, 266, 269};

constexpr bool S = true;
constexpr bool _ = false;

// An axis: its units and output first, then by the board type the compare,
// latch, CAM output, tolerance, filter and latch-buffer settings, then the
// common settings. The maxima come before the profile values, so that the
// service checks the new profile against the new maxima.
constexpr Step kAxisSteps[] = {
    // units and the general output
    {551, S}, {657, _}, {610, S},
    // compare, latch, CAM output, tolerance, filter and latch-buffer settings
    {603, S}, {604, S}, {606, S}, {607, S}, {605, S}, {608, S}, {601, S}, {631, S}, {623, S}, {624, S},
    {627, S}, {628, S}, {622, S}, {633, S}, {629, S},
    {666, _}, {667, _}, {668, _}, {669, _}, {671, _}, {672, _}, {673, _}, {674, _}, {670, _}, {687, _},
    {675, _}, {676, _}, {677, _}, {678, _}, {679, _}, {680, _}, {681, _}, {682, _}, {648, _}, {649, _},
    {650, _}, {651, _}, {652, _}, {647, _},
    // common settings
    {557, S}, {558, S}, {632, S}, {560, S}, {683, _}, {684, _}, {685, _}, {686, _}, {562, S}, {563, S},
    {561, S}, {565, S}, {564, S}, {566, S}, {569, S}, {575, S}, {704, _}, {705, _}, {576, S}, {574, S},
    {579, S}, {580, S}, {581, S}, {582, S}, {577, S}, {578, S}, {589, S}, {634, S}, {591, S}, {406, S},
    {407, S}, {602, S}, {594, S}, {630, S}, {593, S}, {613, S}, {617, S}, {618, S}, {637, S}, {636, S},
    {635, S}, {640, S}, {639, S}, {638, S}, {643, S}, {642, S}, {641, S}, {646, S}, {645, S}, {644, S},
    {692, _}, {693, _}, {653, _}, {654, _}, {553, S}, {554, S}, {555, S}, {694, _}, {408, S}, {402, S},
    {401, S}, {404, S}, {403, S}, {405, S}, {416, _}, {415, _}, {418, _}, {417, _}, {419, _}, {444, _},
    {696, _}, {695, _}, {698, _}, {697, _}, {699, _}, {727, _}, {700, _},
};
constexpr std::size_t kUnitSteps = 3;
constexpr std::size_t kCompareSteps = 39;
constexpr std::size_t kCommonSteps = 77;
static_assert(std::size(kAxisSteps) == kUnitSteps + kCompareSteps + kCommonSteps);

// The robot: the last step's result is the answer. "VectorEnable" is never
// applied.
constexpr Step kRobotSteps[] = {
    {1203, S}, {1207, S}, {1208, S}, {1204, S}, {1005, S}, {1209, _}, {1210, _}, {1211, _},
    {1200, S}, {1201, S}, {1202, S}, {1000, S}, {1001, S}, {1002, S}, {1003, S}, {1004, S},
};

// Every step names a field of the image, and every field with a property
// is applied exactly once (or, for the header, is a device or robot step).
template <std::size_t N, std::size_t M>
constexpr bool StepsCoverFields(const Step (&steps)[N], const ConfigField (&fields)[M]) {
  for (const Step& s : steps)
    if (!HasField(fields, s.property)) return false;
  for (const ConfigField& f : fields) {
    if (f.property == 0) continue;
    int seen = 0;
    for (const Step& s : steps) seen += s.property == f.property;
    if (seen != 1) return false;
  }
  return true;
}
static_assert(StepsCoverFields(kAxisSteps, kConfigAxisFields));

constexpr bool HeaderStepsNamed() {
  for (std::uint16_t p : kDeviceSteps)
    if (!HasField(kConfigHeaderFields, p)) return false;
  for (const Step& s : kRobotSteps)
    if (!HasField(kConfigHeaderFields, s.property)) return false;
  return std::size(kDeviceSteps) + std::size(kRobotSteps) + 1 == std::size(kConfigHeaderFields);
}
static_assert(HeaderStepsNamed());

// The value of a field in the form its property takes: 8 bytes for the
// decimals, 4 for the words (a byte zero-extended).
struct Setting {
  unsigned char bytes[8] = {};
  std::uint32_t length = 4;
};

Setting SettingOf(const ConfigField& f, const unsigned char* record) {
  Setting s;
  switch (f.kind) {
    case FieldKind::kU8:
      s.bytes[0] = record[f.offset];
      break;
    case FieldKind::kU32:
    case FieldKind::kI32:
      std::memcpy(s.bytes, record + f.offset, 4);
      break;
    case FieldKind::kF64:
      std::memcpy(s.bytes, record + f.offset, 8);
      s.length = 8;
      break;
  }
  return s;
}

const unsigned char* HeaderBytes(const ConfigImage& image) {
  return reinterpret_cast<const unsigned char*>(&image.header);
}

bool RunsCompareSteps(std::uint32_t board_type) {
  return board_type == BOARD_TYPE_A7 || board_type == BOARD_TYPE_A8 || board_type == BOARD_TYPE_AA || board_type == BOARD_TYPE_AE;
}
bool RunsCommonStepsOnly(std::uint32_t board_type) {
  return board_type == BOARD_TYPE_A9 || board_type == BOARD_TYPE_AB || board_type == BOARD_TYPE_AC || board_type == BOARD_TYPE_AD ||
         board_type == BOARD_TYPE_AF;
}

constexpr std::uint32_t kScaraBoard = 0xAE;

// ---- The file

// Reads the open file into the image: the raw image for a path that holds
// ".bin" anywhere (exact bytes, a directory name counts too), INI text
// otherwise. The text is read once, from this descriptor.
MvxErrorCode ReadConfigFile(platform::UserFile& file, const char* path, std::uint32_t axis_count,
                            ConfigImage& image) {
  if (std::strstr(path, ".bin") != nullptr) {
    std::size_t got = 0;
    if (file.ReadUpTo(&image, sizeof image, &got) != platform::FileStatus::kOk) return MVX_ERR_FAILED_READ_FILE;
    return MVX_SUCCESS;
  }
  std::string text;
  if (file.ReadAll(kMaxConfigTextBytes, &text) != platform::FileStatus::kOk) return MVX_ERR_FAILED_READ_FILE;
  file.Close();
  TessaParseIniConfig(platform::IniText(std::move(text)), image, axis_count);
  return MVX_SUCCESS;
}

}  // namespace

std::uint32_t TessaIniReadU32(std::string_view section, std::string_view key, const platform::IniText& ini) {
  return Unsigned32(Fetch(section, key, ini).text);
}

std::int32_t TessaIniReadI32(std::string_view section, std::string_view key, const platform::IniText& ini) {
  return Signed32(Fetch(section, key, ini).text);
}

double TessaIniReadF64(std::string_view section, std::string_view key, const platform::IniText& ini) {
  return Decimal(Fetch(section, key, ini).text);
}

void TessaParseIniConfig(const platform::IniText& ini, ConfigImage& image, std::uint32_t axis_count) {
  std::memset(&image, 0, sizeof image);
  auto* header = reinterpret_cast<unsigned char*>(&image.header);
  for (const ConfigField& f : kConfigHeaderFields)
    ReadField(f, f.offset < kFirstRobotOffset ? kDeviceSection : kRobotSection, ini, header);
  const std::uint32_t axes = axis_count < kMaxAxes ? axis_count : kMaxAxes;
  for (std::uint32_t n = 0; n < axes; ++n) {
    char section[32];
    std::snprintf(section, sizeof section, "Axis %u Config", n);
    auto* record = reinterpret_cast<unsigned char*>(&image.axes[n]);
    for (const ConfigField& f : kConfigAxisFields) {
      if (f.key == nullptr || f.property == MVX_PROP_AX_MEL_LOGIC) continue;
      if (f.property != MVX_PROP_AX_PEL_LOGIC) {
        // The two software-limit values are the signed fields; every other
        // word, the limit logics among them, is read unsigned.
        ReadField(f, section, ini, record);
        continue;
      }
      // Without a "PelLogic" value both logics are -1 and "MelLogic" is
      // not read.
      const std::string_view* pel = ini.Find(section, f.key);
      if (pel == nullptr || pel->empty()) {
        image.axes[n].pel_logic = -1;
        image.axes[n].mel_logic = -1;
      } else {
        image.axes[n].pel_logic = static_cast<std::int32_t>(TessaIniReadU32(section, "PelLogic", ini));
        image.axes[n].mel_logic = static_cast<std::int32_t>(TessaIniReadU32(section, "MelLogic", ini));
      }
    }
  }
}

MvxErrorCode TessaApplyDevConfig(DevHandleBlock& dev, const ConfigImage& image) {
  MvxErrorCode answer = MVX_SUCCESS;
  for (std::uint16_t p : kDeviceSteps) {
    const Setting s = SettingOf(*FieldOf(kConfigHeaderFields, p), HeaderBytes(image));
    const MvxErrorCode rc = TessaDevSetProperty(dev, p, s.bytes, s.length);
    if (p == kDeviceSteps[0]) answer = rc;
  }
  return answer;
}

MvxErrorCode TessaApplyAxisConfig(AxHandleBlock** axis, const ConfigImage& image) {
  if (axis == nullptr || *axis == nullptr) return MVX_ERR_INVALID_HANDLE;
  AxHandleBlock& ax = **axis;
  if (ax.axis_index >= kMaxAxes) return MVX_ERR_INVALID_HANDLE;
  const auto* record = reinterpret_cast<const unsigned char*>(&image.axes[ax.axis_index]);
  const auto set = [&](std::uint16_t p) {
    const Setting s = SettingOf(*FieldOf(kConfigAxisFields, p), record);
    return TessaAxSetProperty(ax, p, s.bytes, s.length);
  };
  if (const MvxErrorCode rc = RunSteps(kAxisSteps, 0, kUnitSteps, set); rc != MVX_SUCCESS) return rc;
  const DevHandleBlock* dev = FindDevHandle(ax.device_number);
  const std::uint32_t board_type = dev != nullptr ? dev->board_type : 0;
  if (RunsCompareSteps(board_type)) {
    if (const MvxErrorCode rc = RunSteps(kAxisSteps, kUnitSteps, kCompareSteps, set); rc != MVX_SUCCESS) return rc;
  } else if (!RunsCommonStepsOnly(board_type)) {
    return MVX_ERR_INVALID_DEVICE_NUMBER;
  }
  return RunSteps(kAxisSteps, kUnitSteps + kCompareSteps, kCommonSteps, set);
}

MvxErrorCode TessaApplyRobotConfig(GpHandleBlock** robot, const ConfigImage& image) {
  if (robot == nullptr || *robot == nullptr) return MVX_ERR_INVALID_ROBOT_HANDLE;
  GpHandleBlock& g = **robot;
  return RunSteps(kRobotSteps, 0, std::size(kRobotSteps), [&](std::uint16_t p) {
    const Setting s = SettingOf(*FieldOf(kConfigHeaderFields, p), HeaderBytes(image));
    return TessaGpSetProperty(g, p, s.bytes, s.length);
  });
}

MvxErrorCode TessaLoadConfig(DevHandleBlock& dev, const char* path) {
  if (path == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  // Nothing touches the device's image or the card until the file is read;
  // every early answer closes the file and frees the buffer.
  platform::UserFile file;
  if (file.Open(path) != platform::FileStatus::kOk) return MVX_ERR_FAILED_OPEN_FILE;
  std::unique_ptr<ConfigImage> loaded(new (std::nothrow) ConfigImage());
  if (!loaded) return MVX_ERR_OUT_OF_MEMORY;
  if (const MvxErrorCode rc = ReadConfigFile(file, path, dev.axis_count, *loaded); rc != MVX_SUCCESS) return rc;
  file.Close();

  // From here on the device keeps the loaded image, whatever the applies answer.
  if (!dev.config) {
    dev.config.reset(new (std::nothrow) ConfigImage());
    if (!dev.config) return MVX_ERR_OUT_OF_MEMORY;
  }
  std::memcpy(dev.config.get(), loaded.get(), sizeof(ConfigImage));
  dev.config_loaded = true;

  if (const MvxErrorCode rc = TessaApplyDevConfig(dev, *loaded); rc != MVX_SUCCESS) return rc;

  std::lock_guard<std::recursive_mutex> hold(AxHandleList().lock());
  MvxErrorCode result = MVX_SUCCESS;
  const std::uint32_t axes = dev.axis_count < kMaxAxes ? dev.axis_count : kMaxAxes;
  for (std::uint32_t n = 0; n < axes; ++n) {
    AxHandleBlock* axis = FindAxHandle(static_cast<std::uint16_t>(n), dev.device_number);
    if (axis == nullptr) {
      result = MVX_ERR_NOT_OPEN_ALL_AXES;
      break;
    }
    result = TessaApplyAxisConfig(&axis, *loaded);
    if (result != MVX_SUCCESS) break;
  }
  // A robot that is not open on the card takes the loaded image at its
  // next open instead.
  GpHandleBlock* robot = FindGpHandle(0, dev.device_number);
  if (robot != nullptr && robot->token != 0 && dev.board_type == kScaraBoard) {
    const MvxErrorCode rc = TessaApplyRobotConfig(&robot, *loaded);
    if (result == MVX_SUCCESS) result = rc;
  }
  return result;
}

}  // namespace tessa

MvxErrorCode Mvx_DevLoadConfig(MvxHandle device, const char* path) {
  return tessa::TessaExport([&]() -> MvxErrorCode {
    if (!tessa::IsDevHandle(device)) return MVX_ERR_INVALID_HANDLE;
    return tessa::TessaLoadConfig(*static_cast<tessa::DevHandleBlock*>(device), path);
  });
}
