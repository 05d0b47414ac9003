#pragma once
// Axis properties of the simulated card: the model's bounds from the axis's
// feature entry, the profile values and limits that the card service keeps
// per axis, and the firmware parameters of the axis, each reached by its
// property id (mvx/properties.h) with its width, scaling and range checks.
//
// Scaling. A value in user units goes to the card as pulses = value x the
// unit factor, truncated toward zero; values coming back are divided by the
// factor. A scaled value that does not fit the 32-bit word it travels in is
// refused with the row's code, never wrapped into a small one.
//
// The getter and setter keep no state of their own. They work on an
// AxPropPort: the facts, caches and ways to the card of one axis handle.
#include <cstddef>
#include <cstdint>
#include <span>

#include "mvx/error_codes.h"
#include "mvx/properties.h"
#include "simcard/driver/feature_block.h"

namespace tessa {

// Where a property's value lives.
enum class AxPropPath : std::uint8_t {
  kFeature,    // a word of the axis's feature entry (`arg` is its byte offset)
  kService,    // the service's per-axis value, IOCTL_AX_GET/SET_PROPERTY
  kMailbox,    // firmware parameter `arg` of the axis, sub-index `sub`
  kAxisIndex,  // the handle's own axis index
};

// How the getter forms the value.
enum class AxPropGet : std::uint8_t {
  kWord,           // the 4 bytes as they are
  kWordAnyLength,  // the same, and any length of 4 or more is taken (338, 339)
  kUnsignedRaw,    // the word as unsigned, converted to double
  kUnsignedScaled, // the word as unsigned, divided by the unit factor
  kSignedScaled,   // the word as signed, divided by the unit factor
  kSignedHandle,   // the word as signed, divided by the handle's own factor
  kFiftieths,      // the word / 50, unsigned integer division
};

// The setter's rule for a property (the checks, in order, and what is sent).
enum class AxPropSet : std::uint8_t {
  kReadOnly,
  kWord,            // sent unchanged
  kWordAtMost,      // unsigned above `limit`: `code`
  kWordNonNegative, // negative as i32: `code`
  kScaledAtLeast0,  // x UF below 0: `code`
  kScaledAbove0,    // x UF not above 0: `code`
  kZeroOrOne,       // exactly 0.0 or 1.0, else `code`; sends the value
  kZeroOnly,        // exactly 0.0, else `code`
  kPercent,         // 1 to 50, else `code`; sends the value truncated
  kCrossDistance,   // v not above 0, then x UF outside 0..2147483647: `code`
  kBound,           // the bound check against the feature word at `limit`
  kKillDec,         // the bound check, and v not above 0: `code`
  kModuleRange,     // above 8,000,000 or not a multiple of 4: `code`
  kBacklashVel,     // refresh first; 0 or above the handle's MaxVel: `code`
  kSimStartSource,  // board type 0xB5: none; else above 0x80000 or bits 0xF000: `code`
  kLatchAxis,       // not below the device's axis count: `code`
  kHomeOffset,      // magnitude of x UF above 2147483647: `code`; sends x UF
  kHomeOffsetVel,   // refresh first; v x the handle's factor not in 1..MaxVel: `code`
  kScaledPulseWord, // x UF outside 0..2147483647: `code`; sends x UF
  kFiftieths,       // above 85,899,345: `code`; sends the value x 50
  kFeedbackRatio,   // not above 0 or above 268,435,455: `code`; sends it truncated
  kMaxErrorCount,   // v below 0 or v x the handle's factor above 0x0FFFFFFF: `code`
  kInputOffset,     // v below 0, then x UF outside 0..2147483647: `code`; sends x UF
};

struct AxPropRow {
  std::uint32_t id;
  std::uint8_t width;   // 4 or 8 bytes
  AxPropPath path;
  std::uint16_t arg;    // feature-entry offset or firmware parameter id
  std::uint8_t sub;     // mailbox sub-index
  AxPropGet get;
  AxPropSet set;
  std::uint32_t limit;  // of kWordAtMost; the bound's feature-entry offset of kBound, kKillDec
  MvxErrorCode code;    // the answer when the set rule refuses the value
  bool soft_limit;      // the handle keeps a copy after a successful set
};

// Every axis property id, in ascending order.
std::span<const AxPropRow> AxPropTable();
// The row of an id, or nullptr for an id the axis table does not have.
const AxPropRow* FindAxProp(std::uint32_t id);

// What the getter and setter need of one axis handle.
class AxPropPort {
 public:
  virtual ~AxPropPort() = default;

  virtual const AxisFeatureEntry& Features() = 0;
  virtual std::uint16_t AxisIndex() = 0;
  virtual std::uint32_t BoardType() = 0;
  virtual std::uint32_t DeviceAxisCount() = 0;

  // Reads the service's parameters into the handle (its result is not
  // examined); then the two values below are the fresh ones.
  virtual void Refresh() = 0;
  virtual double HandleFactor() = 0;
  virtual std::uint32_t HandleMaxVel() = 0;

  // The service's value of a property: the transaction's failure or the
  // reply's status, else 0 and *value.
  virtual MvxErrorCode ServiceGet(std::uint32_t id, std::int32_t* value) = 0;
  virtual MvxErrorCode ServiceSet(std::uint32_t id, std::int32_t value) = 0;
  // One word of a firmware parameter of this axis, through the mailbox.
  virtual MvxErrorCode ReadParam(std::uint16_t param, std::uint32_t sub_index, std::uint32_t* word) = 0;
  virtual MvxErrorCode WriteParam(std::uint16_t param, std::uint32_t sub_index, std::uint32_t word) = 0;

  // The handle's copies, written after a successful set.
  virtual void StoreSoftLimit(std::uint32_t id, std::uint32_t word) = 0;
  virtual void StoreFeedbackRatio(double ratio) = 0;
};

// Pulses per user unit: property 551 over property 657, each read as a
// 4-byte word through the getter. 1.0 when either read fails or either word
// is 0 (no factor would make a conversion meaningful).
double AxUnitFactor(AxPropPort& axis);

// The getter. NULL buffer or length: MVX_ERR_INVALID_INPUT_PARAM; an id
// not in the table MVX_ERR_PROPERTY_ID_NOT_SUPPORTED with the length
// untouched; a failed fetch its answer with buffer and length untouched.
// Then a length equal to the width takes the value (answer 0); any other
// length is set to the width and answered MVX_ERR_DATA_SIZE_WRONG, the
// value stored only when the buffer was larger. 338 and 339 take any length
// of 4 or more (the length becomes 4).
MvxErrorCode AxGetProperty(AxPropPort& axis, std::uint32_t id, void* buffer, std::uint32_t* len);

// The setter: NULL buffer, read-only id, id not in the table, a length
// other than the width, the row's rule; then one send; after a successful
// send the handle's copies.
MvxErrorCode AxSetProperty(AxPropPort& axis, std::uint32_t id, const void* buffer, std::uint32_t len);

// ---- On an axis record (the property exports' axis handles)

struct AxHandleBlock;

// The unit factor of the axis, read afresh (1.0 for a null axis).
double TessaUnitFactor(AxHandleBlock* axis);
MvxErrorCode TessaAxGetProperty(AxHandleBlock& axis, std::uint32_t id, void* buffer, std::uint32_t* len);
MvxErrorCode TessaAxSetProperty(AxHandleBlock& axis, std::uint32_t id, const void* buffer, std::uint32_t len);

}  // namespace tessa
