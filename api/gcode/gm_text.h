#pragma once
// Text helpers of the G-code exports: numbers read and written in the C
// locale whatever the process's locale, the comma-separated field splitter
// of point files, and the exception guard of every export.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mvx/error_codes.h"

namespace mvx::gcode {

// Runs an export's body; anything thrown answers 0x80000004.
template <typename F>
MvxErrorCode GMGuard(F&& body) {
  try {
    return body();
  } catch (...) {
    return MVX_ERR_OUT_OF_MEMORY;
  }
}

// As the C library's text-to-double: leading blanks skipped, reading stops
// at the first character that does not belong to the number, no number
// gives 0; always with "." as the decimal point.
double GMTextToDouble(const char* text);

// The decimal integer at the start of text (leading blanks, a sign, digits
// as far as they go, saturated to 32 bits); no digits give 0.
long long GMTextToInt(const char* text);

// The whole file as bytes; false when it does not open for reading.
bool GMReadFile(const char* path, std::string* text);

// "%lf" of v in the C locale.
void GMAppendLf(std::string* out, double v);

// True when the path's last four characters, lower-cased, are ".csv".
bool GMIsCsvPath(std::string_view path);

// The fields of one line split at `separator`, with double quotes as the
// point files use them; a CR, LF or zero character ends the line.
std::vector<std::string> GMCsvSplit(std::string_view line, char separator);

// A command text as the command export compares it: cut at ";" and then
// "//", two-byte characters dropped whole, blanks and control characters
// removed, letters upper-cased.
std::string GMNormalizeCommandText(const char* text);

// Reads the lines of a point file after its header: each line is checked
// whole, then its values go to store(index, values); the first refused line
// ends the reading with its code (0x81000235, 0x81000239).
MvxErrorCode GMParsePointFile(std::string_view text, std::uint32_t axisCount,
                              const std::function<void(std::uint32_t, std::vector<double>)>& store);

}  // namespace mvx::gcode
