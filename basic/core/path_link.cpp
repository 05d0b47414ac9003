// Path link: the device's mailboxes 819 to 821 and 823, whose words are the
// caller's values in pulses of the axes they belong to, and the start of a
// path link on the process's group.
#include <cmath>
#include <cstring>
#include <limits>

#include "basic/core/motion_device.h"
#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"

namespace zeb {

namespace {

constexpr std::uint16_t kInitAxes = 819, kInitRatio = 820, kInitLimits = 821, kProcBuffer = 823;

// The words of one mailbox, built value by value; the first value that
// cannot be sent spoils the lot.
class Words {
 public:
  // Pulses per unit of an axis at call time; an axis without a factor (a
  // denominator of 0) spoils the lot.
  double Factor(const MotionDevice& dev, std::uint16_t axis) {
    std::uint32_t ppu = 0, denominator = 0;
    const MvxHandle h = dev.AxisHandle(axis);
    Mvx_GetU32Property(h, MVX_PROP_AX_PLS_PER_UNIT, &ppu);
    Mvx_GetU32Property(h, MVX_PROP_AX_PPU_DENOMINATOR, &denominator);
    if (denominator == 0) {
      ok_ = false;
      return 0.0;
    }
    return static_cast<double>(ppu) / static_cast<double>(denominator);
  }
  // x rounded half away from zero.
  void Round(double x) { Whole(x >= 0 ? x + 0.5 : x - 0.5); }
  // x truncated toward zero.
  void Whole(double x) {
    const double t = std::trunc(x);
    if (!(t >= std::numeric_limits<std::int32_t>::min() && t <= std::numeric_limits<std::int32_t>::max())) {
      ok_ = false;  // beyond a 32-bit word, or not a number
      return;
    }
    words_[n_++] = static_cast<std::uint32_t>(static_cast<std::int32_t>(t));
  }
  void Single(double x) {
    const float f = static_cast<float>(x);
    std::uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    words_[n_++] = w;
  }
  std::uint32_t Send(const MotionDevice& dev, std::uint16_t mailbox) const {
    if (!ok_) return MVX_ERR_INVALID_INPUT_PARAM;
    return Mvx_DevWriteMailBox(dev.handle(), mailbox, 0, n_, words_);
  }
  bool ok() const { return ok_; }

 private:
  std::uint32_t words_[8] = {};
  std::uint32_t n_ = 0;
  bool ok_ = true;
};

}  // namespace

std::uint32_t MotionDevice::PathLinkInitAxes(std::uint16_t a, std::uint16_t b, const double* p, const double* q) const {
  Words w;
  const double ra = w.Factor(*this, a);
  const double rb = w.Factor(*this, b);
  if (!w.ok()) return MVX_ERR_INVALID_INPUT_PARAM;
  w.Round(p[0] * ra);
  w.Round(p[1] * rb);
  w.Single(p[2]);
  w.Round(q[0] * ra);
  w.Round(q[1] * rb);
  w.Single(q[2]);
  return w.Send(*this, kInitAxes);
}

std::uint32_t MotionDevice::PathLinkInitRatio(std::uint16_t a, std::uint16_t b, double r0, double r1, double r2) const {
  Words w;
  const double ra = w.Factor(*this, a);
  const double rb = w.Factor(*this, b);
  if (!w.ok()) return MVX_ERR_INVALID_INPUT_PARAM;
  w.Round(r0 * ra);
  w.Round(r1 * rb);
  w.Single(r2);
  return w.Send(*this, kInitRatio);
}

std::uint32_t MotionDevice::PathLinkInitLimits(std::uint16_t m, double* l, double x) const {
  Words w;
  const double rm = w.Factor(*this, m);
  if (!w.ok()) return MVX_ERR_INVALID_INPUT_PARAM;
  w.Whole(0);
  for (int k = 0; k < 4; ++k) {
    l[k] *= rm;
    w.Round(l[k]);
  }
  w.Round(x * rm);
  return w.Send(*this, kInitLimits);
}

std::uint32_t MotionDevice::PathLinkSetProcBuffer(std::uint16_t c, std::uint16_t a, std::uint16_t b, const double* v,
                                                  double s) const {
  Words w;
  const double ra = w.Factor(*this, a);
  const double rb = w.Factor(*this, b);
  const double rc = w.Factor(*this, c);
  if (!w.ok()) return MVX_ERR_INVALID_INPUT_PARAM;
  w.Round(v[0] * ra);
  w.Round(v[1] * rb);
  w.Single(v[2]);
  w.Whole(s * rc);
  return w.Send(*this, kProcBuffer);
}

std::uint32_t MotionDevice::PathLinkStart(std::uint16_t axis, std::uint16_t index) const {
  const MvxHandle group = GroupHandle(index);
  if (group == nullptr) return MVX_ERR_CANNOT_FIND_GROUP_IN_DEVICE;
  return Mvx_PathLinkStart(AxisHandle(axis), group, 0);
}

}  // namespace zeb
