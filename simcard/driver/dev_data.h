#pragma once
// Device-level data of the card: the motion-data sampler (four channels of
// up to 2,000 samples, read back in chunks of 32), the three CAM tables
// (user points turned into cubic B-spline segments here, then downloaded
// segment by segment, also from a binary CAM table file) and the card's
// key-protected EEPROM records. Each export checks its arguments and sends
// one or more requests on the device's pipe; samples, tables and records
// live in the card.
#include <cstdint>
#include <vector>

namespace tessa {

// The most points of one CAM table and the slope bound of a point.
inline constexpr std::uint32_t kCamMaxPoints = 128;
inline constexpr double kCamMaxSlope = 57.28996163;

// One segment: the master polynomial divided by its leading coefficient
// (c0..c2), the master position at its end (c3), six over that coefficient
// (c4) and the slave polynomial (c5..c8), over a parameter from 0 to 1.
struct CamSegment {
  double c[9];
};

// The 3 (n - 1) segments of n user points (none for one point). Every user
// point (m, s, w, k) gives the control points (m - w, a), (m, s),
// (m + w, 2 s - a) with a = s - k w rounded to single precision, and every
// window of four consecutive control points one uniform cubic B-spline
// piece. The arguments are not checked here.
std::vector<CamSegment> TessaCamSegments(const double* master, const double* slave, const double* width,
                                         const double* slope, std::uint32_t count);

// The samples of one full channel read and the polls of an EEPROM write.
inline constexpr std::uint32_t kMDaqMaxSamples = 2000;
inline constexpr std::uint32_t kMDaqChunk = 32;
inline constexpr int kEepromWritePolls = 100;

}  // namespace tessa
