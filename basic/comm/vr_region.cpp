/*
 * Bounded access to the shared cells. Each call fetches the segment base anew and gives up if it
 * is null or if the index or run leaves the region; only then does Cell, which checks nothing
 * itself, turn the number into an address. No lock is taken, so a run can mix old and new values
 * while another process writes.
 */
#include "basic/comm/vr_region.h"

#include "basic/core/global_mem.h"
#include "basic/core/shared_layout.h"

namespace zeb::vr {
namespace {

// The region's bounds and the segment's layout are declared apart; changing one alone stops the
// build here.
static_assert(layout::kVrCount == kVrCells);
static_assert(layout::kVrCount + layout::kTableCellCount == kCells);

std::uint8_t* Cell(std::uint8_t* p, std::uint64_t index) { return p + layout::Vr(static_cast<std::size_t>(index)); }

}  // namespace

bool Attached() { return SegmentBase() != nullptr; }

bool Read(std::uint64_t index, double* value) {
  std::uint8_t* p = SegmentBase();
  if (p == nullptr || index >= kCells) return false;
  *value = layout::LoadF64(Cell(p, index));
  return true;
}

// Failure looks like a stored zero here; a caller that must tell them apart needs the two-argument
// form.
double Read(std::uint64_t index) {
  double v = 0.0;
  return Read(index, &v) ? v : 0.0;
}

bool Write(std::uint64_t index, double value) {
  std::uint8_t* p = SegmentBase();
  if (p == nullptr || index >= kCells) return false;
  layout::StoreF64(Cell(p, index), value);
  return true;
}

bool ReadRange(std::uint64_t first, std::uint64_t count, double* out) {
  std::uint8_t* p = SegmentBase();
  if (p == nullptr || !RangeFits(first, count)) return false;
  for (std::uint64_t i = 0; i < count; ++i) out[i] = layout::LoadF64(Cell(p, first + i));
  return true;
}

bool WriteRange(std::uint64_t first, std::uint64_t count, const double* in) {
  std::uint8_t* p = SegmentBase();
  if (p == nullptr || !RangeFits(first, count)) return false;
  for (std::uint64_t i = 0; i < count; ++i) layout::StoreF64(Cell(p, first + i), in[i]);
  return true;
}

}  // namespace zeb::vr
