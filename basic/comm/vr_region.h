#pragma once
// The VR register region of the shared segment: VrTable and the TableCells
// behind it, 510,000 doubles that every process of the platform root sees.
// VR(i) for i >= 10000 is TABLE(i - 10000). The one bounded way in for the
// register, stream, Modbus, cam and terminal statements: nothing reaches a
// cell past the region, and counts are taken in 64 bits so no sum wraps.
// Cells are plain loads and stores; the last writer wins.
#include <cstdint>

namespace zeb::vr {

inline constexpr std::uint64_t kVrCells = 10000;     // VR(0) to VR(9999)
inline constexpr std::uint64_t kCells = 510000;      // VR and TABLE cells together
inline constexpr std::uint64_t kTableBase = kVrCells;  // TABLE(i) is VR(10000 + i)

// Whether the cells first .. first + count - 1 all lie in the region (an
// empty range fits while first does not pass the end).
constexpr bool RangeFits(std::uint64_t first, std::uint64_t count) {
  return first <= kCells && count <= kCells - first;
}

// Whether the process is attached to the segment (no cell is reached else).
bool Attached();

// One cell: 0.0 outside the region or while detached; a write there does
// nothing. Both answer whether the cell was reached.
double Read(std::uint64_t index);
bool Read(std::uint64_t index, double* value);
bool Write(std::uint64_t index, double value);

// A run of cells, all or nothing: false (nothing read or written) when the
// run does not fit the region or the process is detached.
bool ReadRange(std::uint64_t first, std::uint64_t count, double* out);
bool WriteRange(std::uint64_t first, std::uint64_t count, const double* in);

}  // namespace zeb::vr
