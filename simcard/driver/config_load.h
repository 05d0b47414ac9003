#pragma once
// Card configuration files: a whole configuration of a device, its axes and
// its SCARA robot, loaded from INI text or from the configuration image
// itself (a ".bin" file), kept as the device's configuration image and
// applied through the property setters, in a fixed order, so that every
// loaded value passes the checks and conversions of a property set.
//
// The INI readers convert as the file format's 32-bit C runtime does:
// unsigned and signed base-10 conversions saturate at 32 bits, a leading
// minus negates in 32 bits, decimals are read in the C locale whatever the
// process's locale is, and a conversion stops at the first character that
// does not belong to the number. A value is cut to 99 characters first.
#include <cstdint>
#include <string_view>

#include "mvx/error_codes.h"
#include "platform/core/ini_text.h"
#include "simcard/driver/config_image.h"

namespace tessa {

struct DevHandleBlock;
struct AxHandleBlock;
struct GpHandleBlock;

// INI text above this size is refused as unreadable: far beyond any
// configuration of eight axes.
inline constexpr std::size_t kMaxConfigTextBytes = 1u << 20;

// The readers of one key (missing and empty give 0).
std::uint32_t TessaIniReadU32(std::string_view section, std::string_view key, const platform::IniText& ini);
std::int32_t TessaIniReadI32(std::string_view section, std::string_view key, const platform::IniText& ini);
double TessaIniReadF64(std::string_view section, std::string_view key, const platform::IniText& ini);

// Fills the image, zeroed first, from the text: "Device Config", the
// sections "Axis <n> Config" of the first axis_count axes (at most eight)
// and "SCARA Config". Always succeeds.
void TessaParseIniConfig(const platform::IniText& ini, ConfigImage& image, std::uint32_t axis_count);

// The apply steps. Each answers the first refusal of a step that stops its
// apply, or 0.
MvxErrorCode TessaApplyDevConfig(DevHandleBlock& dev, const ConfigImage& image);
MvxErrorCode TessaApplyAxisConfig(AxHandleBlock** axis, const ConfigImage& image);
MvxErrorCode TessaApplyRobotConfig(GpHandleBlock** robot, const ConfigImage& image);

// Mvx_DevLoadConfig on a device record: reads the file (0x80000042 when it
// cannot be opened or is no regular file, 0x800000D0 when it cannot be
// read or INI text is above kMaxConfigTextBytes), then keeps the image and
// applies the device, every axis (0x8000008C at the first axis this
// process never opened) and, on the SCARA model, the robot when it is open.
MvxErrorCode TessaLoadConfig(DevHandleBlock& dev, const char* path);

}  // namespace tessa
