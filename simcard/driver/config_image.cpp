/*
 * Builds a card's feature block and configuration image out of single-word firmware reads. Tables
 * of Read rows say which parameter goes to which byte offset; RunReads walks a table in order and
 * Put stores each word in the form the field needs. ReadDevConfig runs the tables one after
 * another on two local blocks, sets the few defaults that are not zero, and copies both blocks to
 * the caller as its last step.
 */
#include "simcard/driver/config_image.h"

#include <cstring>

namespace tessa {
namespace {

// What a failed read means for the field it fills.
enum class OnFail : std::uint8_t {
  kFatal,     // ends the whole read with that status
  // That default is 0 from the zeroed blocks, or the 1 that ReadDevConfig puts into pls_per_unit
  // and ppu_denominator before their reads.
  kKeep,      // the field keeps its default
  kTakeWord,  // the status is not examined: the field takes the word as it came back
};

// One request and the place for its answer. Nothing checks offset and kind against the target
// struct, so a wrong pair silently overwrites a neighbouring field.
struct Read {
  std::uint16_t id;
  std::uint16_t offset;
  FieldKind kind;
  OnFail on_fail;
};

void Put(unsigned char* base, const Read& r, std::uint32_t word) {
  unsigned char* at = base + r.offset;
  switch (r.kind) {
    case FieldKind::kU8: {
      // The upper 24 bits are dropped: 0x0102 is stored as 2.
      auto b = static_cast<std::uint8_t>(word & 0xFFu);
      std::memcpy(at, &b, 1);
      break;
    }
    // Signed and unsigned fields take the same four bytes; the field's own type decides how they
    // read.
    case FieldKind::kU32:
    case FieldKind::kI32:
      std::memcpy(at, &word, 4);
      break;
    case FieldKind::kF64: {
      // The word is unsigned here, so 0xFFFFFFFF becomes 4294967295.0 and not -1.0. No unit
      // scaling is applied.
      double d = static_cast<double>(word);
      std::memcpy(at, &d, 8);
      break;
    }
  }
}

// Runs reads in order into base; answers the first fatal failure.
template <std::size_t N>
MvxErrorCode RunReads(const ParamReader& read, std::uint8_t index, const Read (&reads)[N],
                      unsigned char* base) {
  for (const Read& r : reads) {
    // Cleared for each row, so a kTakeWord read that brought no reply stores 0 and not the word of
    // the row before.
    std::uint32_t word = 0;
    MvxErrorCode st = read(index, r.id, word);
    if (st != MVX_SUCCESS) {
      if (r.on_fail == OnFail::kFatal) return st;
      // A failed kTakeWord row passes both tests and is stored below.
      if (r.on_fail == OnFail::kKeep) continue;
    }
    Put(base, r, word);
  }
  return MVX_SUCCESS;
}

constexpr FieldKind U32 = FieldKind::kU32;
constexpr FieldKind I32 = FieldKind::kI32;
constexpr FieldKind F64 = FieldKind::kF64;
constexpr FieldKind U8 = FieldKind::kU8;
constexpr OnFail Fatal = OnFail::kFatal;
constexpr OnFail Keep = OnFail::kKeep;
constexpr OnFail Take = OnFail::kTakeWord;

// Device words of the FeatureBlock. Parameter 10 keeps only its low 16 bits
// (masked after the read).
constexpr Read kDeviceReads[] = {
    {1, 8, U32, Fatal},   {3, 4, U32, Fatal},   {2, 0, U32, Fatal},   {4, 12, U32, Fatal},
    {11, 40, U32, Take},  {5, 16, U32, Take},   {6, 20, U32, Take},   {7, 24, U32, Take},
    {8, 28, U32, Take},   {9, 32, U32, Take},   {10, 36, U32, Take},  {50, 44, U32, Take},
    {51, 48, U32, Take},  {52, 52, U32, Take},  {54, 56, U32, Take},  {55, 60, U32, Take},
    {56, 64, U32, Take},
};

// Axis feature entry 0, read with index 0; offsets within the entry.
constexpr Read kAxisFeatureReads[] = {
    {1025, 0, U32, Fatal},   {1027, 8, U32, Fatal},   {1028, 12, U32, Fatal},
    {1029, 16, U32, Fatal},  {1026, 4, U32, Fatal},   {1030, 20, U32, Fatal},
    {1031, 24, U32, Fatal},  {1032, 28, U32, Fatal},  {1033, 32, U32, Fatal},
    {1034, 36, U32, Fatal},  {1035, 40, U32, Fatal},  {1036, 44, U32, Fatal},
    {1037, 48, U32, Fatal},  {1040, 52, U32, Fatal},  {1041, 56, U32, Fatal},
    {1042, 60, U32, Fatal},  {1043, 64, U32, Fatal},  {1044, 68, U32, Fatal},
    {1045, 72, U32, Fatal},  {1046, 76, U32, Fatal},  {1047, 80, U32, Fatal},
    {1048, 84, U32, Fatal},  {1049, 88, U32, Fatal},  {1050, 92, U32, Fatal},
    {1051, 96, U32, Fatal},  {1052, 100, U32, Fatal}, {1053, 104, U32, Fatal},
    {1054, 108, U32, Fatal}, {1055, 112, U32, Take},  {1056, 116, U32, Take},
    {1057, 120, U32, Take},  {1058, 128, U32, Take},  {1059, 132, U32, Take},
    {1060, 136, U32, Take},  {1061, 140, U32, Take},
};

// Per axis n, with index n; offsets within ConfigImageAxis. The feedback
// ratio (offset 216) is set to 1.0 between the maxima and the rest.
constexpr Read kAxisHeadReads[] = {
    {1587, 0, U32, Keep},   {1722, 4, U32, Keep},   {1589, 8, F64, Fatal},
    {1590, 16, F64, Fatal}, {1591, 24, F64, Fatal}, {1592, 32, F64, Fatal},
};
// Ids and offsets do not rise together: 1281 goes to vel_low at 56, 1282 to vel_high at 48. All
// rows are kKeep, so RunReads answers MVX_SUCCESS for this table whatever the reads do.
constexpr Read kAxisTailReads[] = {
    {1281, 56, F64, Keep},  {1282, 48, F64, Keep},  {1283, 72, F64, Keep},
    {1284, 64, F64, Keep},  {1285, 80, F64, Keep},  {1723, 152, F64, Keep},
    {1724, 144, F64, Keep}, {1725, 168, F64, Keep}, {1726, 160, F64, Keep},
    {1727, 176, F64, Keep}, {1295, 104, F64, Keep}, {1296, 96, F64, Keep},
    {1297, 120, F64, Keep}, {1298, 112, F64, Keep}, {1299, 128, F64, Keep},
    {1719, 40, F64, Keep},  {1613, 284, U32, Keep}, {1614, 288, U32, Keep},
    {1617, 300, I32, Keep}, {1618, 304, I32, Keep}, {1287, 324, U32, Keep},
    {1288, 328, F64, Keep},
};

// Group 0, into the header.
constexpr Read kGroupReads[] = {
    {2312, 52, U32, Keep},  {2568, 56, U32, Keep},  {2569, 72, U8, Keep},
    {2570, 80, F64, Keep},  {2571, 88, F64, Keep},  {2572, 96, F64, Keep},
    {2579, 60, U32, Keep},  {2580, 64, U32, Keep},  {2581, 68, U32, Keep},
    {2305, 120, F64, Keep}, {2306, 128, F64, Keep}, {2307, 136, F64, Keep},
    {2308, 144, F64, Keep}, {2309, 152, F64, Keep},
};

}  // namespace

// Without a fatal failure, 4 axes take 17 + 35 + 4 x 28 + 14 = 178 reads. A count of 0 drops just
// the per-axis reads.
MvxErrorCode ReadDevConfig(const ParamReader& read, std::uint32_t axis_count,
                           FeatureBlock& features, ConfigImage& image) {
  if (axis_count > kMaxAxes) return MVX_ERR_INVALID_INPUT_PARAM;

  // Zeroed, so that fields no row fills, such as emg_logic, come out as 0.
  FeatureBlock fb{};
  ConfigImage ci{};
  auto* fb_bytes = reinterpret_cast<unsigned char*>(&fb);

  MvxErrorCode st = RunReads(read, 0, kDeviceReads, fb_bytes);
  if (st != MVX_SUCCESS) return st;
  // A reply of 0x00031234 is kept as 0x1234.
  fb.version_11 &= 0xFFFFu;

  st = RunReads(read, 0, kAxisFeatureReads, reinterpret_cast<unsigned char*>(&fb.axes[0]));
  if (st != MVX_SUCCESS) return st;
  fb.axes[0].model[27] = 0;  // entry offset 124 is reserved
  // The card is asked for entry 0 alone and the other axes share its values. Entries from
  // axis_count upward stay zero.
  for (std::uint32_t n = 1; n < axis_count; ++n) fb.axes[n] = fb.axes[0];

  for (std::uint32_t n = 0; n < axis_count; ++n) {
    ConfigImageAxis& ax = ci.axes[n];
    auto* ax_bytes = reinterpret_cast<unsigned char*>(&ax);
    auto index = static_cast<std::uint8_t>(n);
    // These must precede the head reads, which overwrite them on success; after a failed read the
    // 1 remains.
    ax.pls_per_unit = 1;
    ax.ppu_denominator = 1;
    st = RunReads(read, index, kAxisHeadReads, ax_bytes);
    if (st != MVX_SUCCESS) return st;
    // No row of either axis table targets this field, so 1.0 is what the image ends up with.
    ax.feedback_ratio = 1.0;
    st = RunReads(read, index, kAxisTailReads, ax_bytes);
    if (st != MVX_SUCCESS) return st;
  }

  st = RunReads(read, 0, kGroupReads, reinterpret_cast<unsigned char*>(&ci.header));
  if (st != MVX_SUCCESS) return st;

  features = fb;
  image = ci;
  return MVX_SUCCESS;
}

}  // namespace tessa
