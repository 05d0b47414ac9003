#pragma once
// What an application reads of an axis through the motion API, in the
// forms the end-to-end tests compare: the published state (0xFFFF when the
// call fails) and readings in user units (NaN when the call fails).
#include <cmath>
#include <cstdint>

#include "mvx/error_codes.h"
#include "mvx/exports.h"

namespace e2etest {

inline std::uint16_t State(MvxHandle ax) {
  std::uint16_t s = 0xFFFF;
  Mvx_AxGetState(ax, &s);
  return s;
}
inline double Read(MvxErrorCode (*read)(MvxHandle, double*), MvxHandle ax) {
  double v = 0.0;
  return read(ax, &v) == MVX_SUCCESS ? v : std::nan("");
}
inline double CmdPosition(MvxHandle ax) { return Read(Mvx_AxGetCmdPosition, ax); }
inline double ActualPosition(MvxHandle ax) { return Read(Mvx_AxGetActualPosition, ax); }
inline double CmdVelocity(MvxHandle ax) { return Read(Mvx_AxGetCmdVelocity, ax); }

}  // namespace e2etest
