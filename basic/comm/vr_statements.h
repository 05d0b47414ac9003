#pragma once
// The VR and TABLE statements (exported as ZBAS_ functions): single cells
// over the whole region, ranges and texts over VR(0) to VR(9999).
#include <cstdint>

namespace zeb {

// A cell's character: the value truncated toward zero to 32 bits, its low
// byte (a value no 32-bit integer holds gives 0).
char VrCellChar(double cell);

}  // namespace zeb
