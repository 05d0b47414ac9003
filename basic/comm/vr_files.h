#pragma once
// VR text files: one register per line, "VR(i)=v" or "i,v,", CRLF.
#include <string>

namespace zeb {

// A value as the files carry it: six significant digits in the shortest
// general form, an exponent of a sign and at least three digits
// (1.23457e+006, 1e-005).
std::string FormatVrValue(double value);

}  // namespace zeb
