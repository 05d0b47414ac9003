// The axis property table on its own: widths, paths, scaling, range checks
// and the handle's copies, over an axis that records every value it is sent.
#include "simcard/driver/axis_props.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/properties.h"

namespace {

using namespace tessa;

// Log entry for one request to the card. FakeAxis appends it before it looks at a planned refusal,
// so a value the card turned down still appears in the log.
struct Sent {
  bool service;          // IOCTL_AX_SET_PROPERTY, else a mailbox write
  std::uint32_t target;  // property id, or firmware parameter id
  // Sub-index under a firmware parameter; it stays 0 for service sends. Property 675, for example,
  // goes to parameter 1714 with sub 1, and 682 to the same parameter with sub 8.
  std::uint32_t sub;
  // The raw 32 bits: a signed value is kept in two's complement, so -2000 is compared as
  // 0xFFFFF830.
  std::uint32_t word;
};

// Stands in for the card behind AxSetProperty and AxGetProperty. Accepted sets land in the service
// or firmware map, and later gets read from the same maps. The four methods that would talk to the
// card count a transaction; the feature, index and handle getters do not, which lets a test prove
// that an answer came without asking the card.
class FakeAxis : public AxPropPort {
 public:
  FakeAxis() {
    // Must come before the assignments below, since it clears the whole entry; fields not named
    // here stay 0.
    std::memset(&features, 0, sizeof features);
    features.flags = 0x37FDF7;
    features.max_vel = 5000000;
    features.max_acc = 500000000;
    features.max_dec = 400000000;
    // Gives every model word its own value (word 1 is 0x101, word 29 is 0x11D), so a getter that
    // picks the wrong index is caught.
    for (int i = 0; i < 32; ++i) features.model[i] = 0x100u + static_cast<std::uint32_t>(i);
    // A factor of 1/1 leaves values unscaled until a test calls SetFactor.
    service[MVX_PROP_AX_PLS_PER_UNIT] = 1;
    service[MVX_PROP_AX_PPU_DENOMINATOR] = 1;
  }

  const AxisFeatureEntry& Features() override { return features; }
  std::uint16_t AxisIndex() override { return 3; }
  std::uint32_t BoardType() override { return board_type; }
  std::uint32_t DeviceAxisCount() override { return 4; }
  // Counts the call and changes nothing; the handle values stay what the test assigned.
  void Refresh() override { ++refreshes; }
  // Kept apart from the service's pulses-per-unit pair, so a test can give the two factors
  // different values and see which one a property uses.
  double HandleFactor() override { return handle_factor; }
  std::uint32_t HandleMaxVel() override { return handle_max_vel; }

  // Answers 0 for an id nobody stored, looking it up with count so that the read adds no entry. On
  // failure the caller's value is left untouched. The refusal member has no effect here: a test
  // can refuse a parameter while the unit factor stays readable.
  MvxErrorCode ServiceGet(std::uint32_t id, std::int32_t* value) override {
    ++transactions;
    if (fail_service) return MVX_ERR_INVALID_HANDLE;
    *value = service.count(id) ? service[id] : 0;
    return MVX_SUCCESS;
  }
  MvxErrorCode ServiceSet(std::uint32_t id, std::int32_t value) override {
    ++transactions;
    sent.push_back({true, id, 0, static_cast<std::uint32_t>(value)});
    // Returning before the store keeps the old value, as a card that refuses would.
    if (refusal) return *refusal;
    service[id] = value;
    return MVX_SUCCESS;
  }
  // Reads go to their own log, so they never disturb the count that Only relies on. A word that
  // was not stored reads as 0.
  MvxErrorCode ReadParam(std::uint16_t param, std::uint32_t sub, std::uint32_t* word) override {
    ++transactions;
    reads.push_back({false, param, sub, 0});
    if (refusal) return *refusal;
    *word = firmware[{param, sub}];
    return MVX_SUCCESS;
  }
  MvxErrorCode WriteParam(std::uint16_t param, std::uint32_t sub, std::uint32_t word) override {
    ++transactions;
    sent.push_back({false, param, sub, word});
    if (refusal) return *refusal;
    // Keyed by parameter and sub-index together, because several properties share one parameter
    // and differ only in the sub-index.
    firmware[{param, sub}] = word;
    return MVX_SUCCESS;
  }
  void StoreSoftLimit(std::uint32_t id, std::uint32_t word) override { soft_limits[id] = word; }
  void StoreFeedbackRatio(double ratio) override { feedback_ratio = ratio; }

  // Writes the map directly, so setting up a factor leaves the transaction count and the send log
  // alone.
  void SetFactor(std::int32_t pls, std::int32_t den) {
    service[MVX_PROP_AX_PLS_PER_UNIT] = pls;
    service[MVX_PROP_AX_PPU_DENOMINATOR] = den;
  }
  // The one value sent, skipping nothing (the unit-factor reads are reads).
  std::optional<Sent> Only() const {
    // Empty for no send and for more than one, so a surplus write fails a test just as an absent
    // one does.
    if (sent.size() != 1) return std::nullopt;
    return sent[0];
  }

  AxisFeatureEntry features;
  std::uint32_t board_type = 0xA8;
  double handle_factor = 1.0;
  // In pulses per second, compared with a velocity after scaling.
  std::uint32_t handle_max_vel = 5000000;
  int refreshes = 0;
  int transactions = 0;
  // Affects ServiceGet alone; refusal covers ServiceSet, ReadParam and WriteParam.
  bool fail_service = false;
  std::optional<MvxErrorCode> refusal;
  std::map<std::uint32_t, std::int32_t> service;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> firmware;
  std::vector<Sent> sent;
  std::vector<Sent> reads;
  std::map<std::uint32_t, std::uint32_t> soft_limits;
  // Optional, so that a ratio never stored can be told from any stored number.
  std::optional<double> feedback_ratio;
};

// Passes the length along with the value: 8 here and 4 in SetU32. An id of the other width is
// therefore answered with a size error.
MvxErrorCode SetF64(AxPropPort& a, std::uint32_t id, double v) { return AxSetProperty(a, id, &v, 8); }
MvxErrorCode SetU32(AxPropPort& a, std::uint32_t id, std::uint32_t v) { return AxSetProperty(a, id, &v, 4); }

// Pins the table's shape: 168 rows, 38 of them 8 bytes wide and the others 4.
TEST(AxisPropertyTable, HoldsEveryAxisIdOnceWithItsWidth) {
  EXPECT_EQ(AxPropTable().size(), 168u);
  const std::uint32_t eight[] = {302, 303, 304, 305, 401, 402, 403, 404, 405, 408, 415, 416, 417, 418, 419, 443,
                                 444, 553, 554, 555, 556, 653, 654, 658, 683, 694, 695, 696, 697, 698, 699, 700,
                                 703, 713, 714, 715, 716, 727};
  int wide = 0;
  for (const AxPropRow& r : AxPropTable()) {
    // Comparing addresses also finds duplicates: a lookup yields one row per id, so the second row
    // with the same id would fail.
    EXPECT_EQ(FindAxProp(r.id), &r);
    bool is_eight = std::find(std::begin(eight), std::end(eight), r.id) != std::end(eight);
    EXPECT_EQ(r.width, is_eight ? 8 : 4) << r.id;
    wide += is_eight;
  }
  // Catches a wide id that the table lacks. The loop would never visit it, and the count would
  // stay below 38.
  EXPECT_EQ(wide, static_cast<int>(std::size(eight)));
  // Named elsewhere, or group ids: not axis properties.
  for (std::uint32_t id : {300u, 314u, 315u, 323u, 335u, 340u, 612u, 701u, 702u, 706u, 707u, 708u, 728u}) {
    EXPECT_EQ(FindAxProp(id), nullptr) << id;
  }
}

// One set each: what is answered and what reaches the card.
struct SetCase {
  std::uint32_t id;
  // Chooses SetF64 or SetU32, and with it the length passed.
  bool f64;
  double value;  // the u32 value for 4-byte ids
  MvxErrorCode answer;
  // For service rows the target column stays 0, because the test expects the property id itself as
  // the target.
  bool service = false;        // where it goes when accepted
  std::uint32_t target = 0;    // firmware id (mailbox rows)
  std::uint32_t sub = 0;
  std::uint32_t word = 0;
};

const SetCase kSetCases[] = {
    // Profile values through the service, scaled by the unit factor 2.
    {401, true, -1.0, MVX_ERR_INVALID_AXIS_STARTING_VEL},
    {401, true, 0.0, MVX_SUCCESS, true, 0, 0, 0},
    {401, true, 100.7, MVX_SUCCESS, true, 0, 0, 201},
    {402, true, 0.0, MVX_ERR_INVALID_AXIS_DRIVING_VEL},
    {402, true, 0.25, MVX_SUCCESS, true, 0, 0, 0},  // above 0 scaled, truncated to 0
    {403, true, -5.0, MVX_ERR_INVALID_AXIS_ACC_SETTING},
    {404, true, 0.0, MVX_ERR_INVALID_AXIS_DEC_SETTING},
    {405, true, 0.5, MVX_ERR_INVALID_AXIS_JERK_VALUE},
    {405, true, 1.0, MVX_SUCCESS, true, 0, 0, 1},
    {408, true, 0.0, MVX_ERR_INVALID_AXIS_DISTANCE},
    {408, true, 1073741824.0, MVX_ERR_INVALID_AXIS_DISTANCE},  // 2^31 pulses
    {408, true, 10.0, MVX_SUCCESS, true, 0, 0, 20},
    {415, true, 0.0, MVX_ERR_INVALID_AXIS_HOME_LOW_VEL_PARAM},
    {416, true, -1.0, MVX_ERR_INVALID_AXIS_HOME_HIGH_VEL_PARAM},
    {417, true, 0.0, MVX_ERR_INVALID_AXIS_HOME_ACC_PARAM},
    {418, true, 0.0, MVX_ERR_INVALID_AXIS_HOME_DEC_PARAM},
    {419, true, 2.0, MVX_ERR_INVALID_AXIS_HOME_JERK_PARAM},
    {419, true, 0.0, MVX_SUCCESS, true, 0, 0, 0},
    {443, true, 0.0, MVX_ERR_INVALID_AXIS_JERK_VALUE},
    {443, true, 51.0, MVX_ERR_INVALID_AXIS_JERK_VALUE},
    {443, true, 25.9, MVX_SUCCESS, true, 0, 0, 25},
    {444, true, 60.0, MVX_ERR_INVALID_AXIS_HOME_JERK_PARAM},
    {551, false, 1000, MVX_SUCCESS, true, 0, 0, 1000},
    {657, false, 3, MVX_SUCCESS, true, 0, 0, 3},
    // Maxima against the model's bounds (max_vel 5,000,000; max_dec 400,000,000).
    {553, true, 0.25, MVX_ERR_INVALID_AXIS_MAX_VEL_CONFIG},  // half a pulse
    {553, true, -1.0, MVX_ERR_INVALID_AXIS_MAX_VEL_CONFIG},
    {553, true, 2500000.0, MVX_SUCCESS, true, 0, 0, 5000000},
    {553, true, 2500001.0, MVX_ERR_INVALID_AXIS_MAX_VEL_CONFIG},
    {555, true, 200000001.0, MVX_ERR_INVALID_AXIS_MAX_ACC_CONFIG},  // 554's code, not 0x8000000F
    {694, true, 0.0, MVX_ERR_INVALID_AXIS_DI_DEC},
    {694, true, 1000.0, MVX_SUCCESS, true, 0, 0, 2000},
    {695, true, 0.0, MVX_ERR_INVALID_AXIS_JOG_LOW_VEL_PARAM},
    {696, true, -2.0, MVX_ERR_INVALID_AXIS_JOG_HIGH_VEL_PARAM},
    {697, true, 0.0, MVX_ERR_INVALID_AXIS_JOG_ACC_PARAM},
    {698, true, 0.0, MVX_ERR_INVALID_AXIS_JOG_DEC_PARAM},
    {699, true, 1.0, MVX_ERR_INVALID_AXIS_JOG_JERK_PARAM},
    {699, true, 0.0, MVX_SUCCESS, true, 0, 0, 0},
    {727, true, 0.5, MVX_ERR_INVALID_AXIS_JOG_JERK_PARAM},
    {727, true, 50.0, MVX_SUCCESS, true, 0, 0, 50},
    // Values whose pulses leave the 32-bit word are refused, never wrapped.
    {401, true, 2147483648.5, MVX_ERR_INVALID_AXIS_STARTING_VEL},  // 2^32 + 1 pulses
    {402, true, 2147484148.0, MVX_ERR_INVALID_AXIS_DRIVING_VEL},   // 2^32 + 1000
    {553, true, 2500000000.0, MVX_ERR_INVALID_AXIS_MAX_VEL_CONFIG},
    {694, true, 1e300, MVX_ERR_INVALID_AXIS_DI_DEC},
    {403, true, std::numeric_limits<double>::infinity(), MVX_ERR_INVALID_AXIS_ACC_SETTING},
    {402, true, std::numeric_limits<double>::quiet_NaN(), MVX_ERR_INVALID_AXIS_DRIVING_VEL},
    // Firmware parameters, word for word.
    {557, false, 2, MVX_SUCCESS, false, 1593, 0, 2},
    {581, false, 0xFFFFFC18u, MVX_SUCCESS, false, 1617, 0, 0xFFFFFC18u},
    {594, false, 4096, MVX_ERR_INVALID_INPUT_PARAM},
    {594, false, 4095, MVX_SUCCESS, false, 1630, 0, 4095},
    {629, false, 6, MVX_ERR_INVALID_AXIS_MODULE_RANGE},
    {629, false, 8000004, MVX_ERR_INVALID_AXIS_MODULE_RANGE},
    {629, false, 8000000, MVX_SUCCESS, false, 1658, 0, 8000000},
    {630, false, 0, MVX_ERR_INVALID_INPUT_PARAM},
    {630, false, 5000001, MVX_ERR_INVALID_INPUT_PARAM},
    {630, false, 5000000, MVX_SUCCESS, false, 1667, 0, 5000000},
    {633, false, 0x2000, MVX_ERR_INVALID_INPUT_PARAM},
    {633, false, 0x80001, MVX_ERR_INVALID_INPUT_PARAM},
    {633, false, 0x80000, MVX_SUCCESS, false, 1671, 0, 0x80000},
    {646, false, 1, MVX_SUCCESS, false, 1684, 0, 1},
    {648, false, 0x80000000u, MVX_ERR_INVALID_INPUT_PARAM},
    {651, false, 4, MVX_ERR_INVALID_INPUT_PARAM},
    {651, false, 3, MVX_SUCCESS, false, 1689, 0, 3},
    {653, true, -1073741824.0, MVX_ERR_INVALID_INPUT_PARAM},  // -2^31 pulses
    {653, true, -1000.0, MVX_SUCCESS, false, 1692, 0, static_cast<std::uint32_t>(-2000)},
    {658, true, -0.5, MVX_ERR_INVALID_INPUT_PARAM},
    {658, true, 1073741824.0, MVX_ERR_INVALID_INPUT_PARAM},
    {658, true, 7.0, MVX_SUCCESS, false, 1698, 0, 14},
    {670, false, 85899346, MVX_ERR_INVALID_INPUT_PARAM},
    {670, false, 2, MVX_SUCCESS, false, 1705, 0, 100},
    {675, false, 4, MVX_ERR_INVALID_INPUT_PARAM},
    {675, false, 3, MVX_SUCCESS, false, 1714, 1, 3},
    {682, false, 2, MVX_SUCCESS, false, 1714, 8, 2},
    {683, true, 0.0, MVX_ERR_INVALID_INPUT_PARAM},
    {683, true, 268435456.0, MVX_ERR_INVALID_INPUT_PARAM},
    {683, true, 1.5, MVX_SUCCESS, false, 1706, 0, 1},
    {684, false, 0xFFFFFFFFu, MVX_ERR_INVALID_INPUT_PARAM},
    {687, false, 9, MVX_SUCCESS, false, 1715, 0, 9},
    {693, false, 2, MVX_ERR_INVALID_INPUT_PARAM},
    {704, false, 2, MVX_ERR_INVALID_INPUT_PARAM},
    {705, false, 1, MVX_SUCCESS, false, 1733, 0, 1},
    {712, false, 1, MVX_SUCCESS, false, 1738, 0, 1},
    {713, true, -1.0, MVX_ERR_INVALID_AXIS_DISTANCE},
    {716, true, 5.0, MVX_SUCCESS, false, 1742, 0, 10},
    // Read-only ids.
    {301, false, 0, MVX_ERR_PROPERTY_ID_READ_ONLY},
    {305, true, 0, MVX_ERR_PROPERTY_ID_READ_ONLY},
    {339, false, 0, MVX_ERR_PROPERTY_ID_READ_ONLY},
    {552, false, 0, MVX_ERR_PROPERTY_ID_READ_ONLY},
    {556, true, 0, MVX_ERR_PROPERTY_ID_READ_ONLY},
    {703, true, 0, MVX_ERR_PROPERTY_ID_READ_ONLY},
    // Ids the table does not have.
    {612, false, 0, MVX_ERR_PROPERTY_ID_NOT_SUPPORTED},
    {701, true, 0, MVX_ERR_PROPERTY_ID_NOT_SUPPORTED},
};

TEST(AxisPropertySet, EachRuleAnswersAndSendsWhatItShould) {
  for (const SetCase& c : kSetCases) {
    // A new axis per case, so that the log holds this case's send and nothing else.
    FakeAxis a;
    a.SetFactor(2, 1);
    // Both factors are 2 here, so this table cannot tell which one a rule uses; the handle factor
    // test below does that.
    a.handle_factor = 2.0;
    // A double holds every 32-bit integer exactly, so words such as 0xFFFFFC18 survive the trip
    // through the value column.
    MvxErrorCode r = c.f64 ? SetF64(a, c.id, c.value) : SetU32(a, c.id, static_cast<std::uint32_t>(c.value));
    EXPECT_EQ(r, c.answer) << c.id << " " << c.value;
    if (c.answer != MVX_SUCCESS) {
      EXPECT_TRUE(a.sent.empty()) << c.id << ": a refused value is not sent";
      continue;
    }
    auto s = a.Only();
    // Ends the whole test on failure, since the checks below dereference the entry.
    ASSERT_TRUE(s.has_value()) << c.id;
    EXPECT_EQ(s->service, c.service) << c.id;
    EXPECT_EQ(s->target, c.service ? c.id : c.target) << c.id;
    EXPECT_EQ(s->sub, c.sub) << c.id;
    EXPECT_EQ(s->word, c.word) << c.id << " " << c.value;
  }
}

// The same value on one port changes its answer with the board type, so the type has to be asked
// for at each set and not remembered.
TEST(AxisPropertySet, TheSimultaneousStartSourceOfTheRingMasterIsNotBounded) {
  FakeAxis a;
  a.board_type = 0xB5;
  EXPECT_EQ(SetU32(a, 633, 0x2000), MVX_SUCCESS);
  a.board_type = 0xB4;  // the general bound
  EXPECT_EQ(SetU32(a, 633, 0x2000), MVX_ERR_INVALID_INPUT_PARAM);
}

// Fixes the order of the checks. A read-only id answers as such even with a wrong length (301 with
// 256), and the length is judged before the buffer is read: a length of 256 over a 4-byte word
// would otherwise run past its end.
TEST(AxisPropertySet, LengthAndBufferComeBeforeTheValue) {
  FakeAxis a;
  std::uint32_t w = 5;
  double d = 5.0;
  EXPECT_EQ(AxSetProperty(a, 401, nullptr, 8), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(AxSetProperty(a, 401, &w, 4), MVX_ERR_DATA_SIZE_WRONG);   // the U32 setter on an f64 id
  EXPECT_EQ(AxSetProperty(a, 557, &d, 8), MVX_ERR_DATA_SIZE_WRONG);   // the F64 setter on a word
  EXPECT_EQ(AxSetProperty(a, 557, &w, 256), MVX_ERR_DATA_SIZE_WRONG); // the string setter
  EXPECT_EQ(AxSetProperty(a, 301, &w, 256), MVX_ERR_PROPERTY_ID_READ_ONLY);
  EXPECT_EQ(AxSetProperty(a, 9999, &w, 4), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  // Every one of these answers is given without a single request to the card, not even for the
  // unit factor.
  EXPECT_EQ(a.transactions, 0);
}

TEST(AxisPropertySet, TheHandleFactorScalesHomeOffsetVelocityAndMaximumErrorCount) {
  FakeAxis a;
  a.SetFactor(1000, 1);  // the fresh factor, not used by these two
  a.handle_factor = 4.0;
  a.handle_max_vel = 4000;
  // 1000 x 4 = 4000 pulses, exactly the handle's maximum, which is still allowed. The fresh factor
  // would have given 1,000,000.
  EXPECT_EQ(SetF64(a, 654, 1000.0), MVX_SUCCESS);
  EXPECT_EQ(a.sent.back().word, 4000u);
  EXPECT_EQ(SetF64(a, 654, 1000.5), MVX_ERR_INVALID_INPUT_PARAM);  // 4002 > MaxVel
  // 0.1 x 4 = 0.4 is cut to 0, and the check falls on the cut value. Property 402 differs: it
  // accepts 0.25 x 2 = 0.5 and sends 0.
  EXPECT_EQ(SetF64(a, 654, 0.1), MVX_ERR_INVALID_INPUT_PARAM);     // 0 pulses
  EXPECT_EQ(SetF64(a, 654, -3e9), MVX_ERR_INVALID_INPUT_PARAM);
  // One refresh for each of the four sets above, the refused ones included: the handle's values
  // are brought up to date before they are used in the check.
  EXPECT_EQ(a.refreshes, 4);

  EXPECT_EQ(SetF64(a, 700, 10.0), MVX_SUCCESS);
  EXPECT_EQ(a.sent.back().target, 1728u);
  EXPECT_EQ(a.sent.back().word, 40u);
  EXPECT_EQ(SetF64(a, 700, -1.0), MVX_ERR_MAX_ERROR_CNT_OUT_OF_RANGE);
  EXPECT_EQ(SetF64(a, 700, 67108864.0), MVX_ERR_MAX_ERROR_CNT_OUT_OF_RANGE);  // 0x10000000 pulses
  EXPECT_EQ(SetF64(a, 700, 1e12), MVX_ERR_MAX_ERROR_CNT_OUT_OF_RANGE);
}

// Order matters in the setter: the card is asked first, and the handle's copy is written once the
// card has accepted. Otherwise the handle would hold a limit or ratio that the card does not have.
TEST(AxisPropertySet, TheHandleKeepsCopiesOnlyOfWhatTheCardTook) {
  FakeAxis a;
  EXPECT_EQ(SetU32(a, 581, static_cast<std::uint32_t>(-500)), MVX_SUCCESS);
  EXPECT_EQ(SetU32(a, 582, 700), MVX_SUCCESS);
  EXPECT_EQ(SetU32(a, 577, 1), MVX_SUCCESS);
  EXPECT_EQ(SetU32(a, 578, 1), MVX_SUCCESS);
  EXPECT_EQ(a.soft_limits[581], static_cast<std::uint32_t>(-500));
  EXPECT_EQ(a.soft_limits[582], 700u);
  EXPECT_EQ(a.soft_limits[577], 1u);
  EXPECT_EQ(a.soft_limits[578], 1u);
  EXPECT_EQ(SetF64(a, 683, 1.5), MVX_SUCCESS);
  // The copy keeps the full 1.5 although the word sent to the card is cut to 1.
  EXPECT_EQ(a.feedback_ratio, 1.5);

  // The numeric value of the code expected below, set as the card's answer to every write from
  // here on.
  a.refusal = 0x80005002u;
  EXPECT_EQ(SetU32(a, 582, 900), MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED);
  EXPECT_EQ(SetF64(a, 683, 2.5), MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED);
  EXPECT_EQ(a.soft_limits[582], 700u);
  EXPECT_EQ(a.feedback_ratio, 1.5);
  EXPECT_EQ(SetU32(a, 575, 1), MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED);  // the card's refusal comes back unchanged
  // Uses count because indexing the map would itself create the entry.
  EXPECT_EQ(a.soft_limits.count(575), 0u);
}

// One get each, with the length equal to the width.
struct GetCase {
  std::uint32_t id;
  // Raw bits; whether they are read as signed or unsigned depends on the property, and the cases
  // cover both.
  std::uint32_t word;  // what the card holds (service value or firmware word)
  double expect;       // the f64 answer, or the u32 answer of a 4-byte id
};

// With 1000/3 pulses per unit, 2000 pulses are 6 units. The word 0xFFFFFFFF under 402 must come
// back as a large positive velocity, where a signed reading would give about -0.003. Under 653 the
// sign is kept, so -2000 gives -6. Property 670 divides by 50 in integers: 149 gives 2.
TEST(AxisPropertyGet, ValuesComeBackInUserUnitsOrAsTheyAre) {
  const GetCase cases[] = {
      {401, 2000, 2000.0 / (1000.0 / 3.0)},  // 6 units
      {402, 0xFFFFFFFFu, 4294967295.0 / (1000.0 / 3.0)},  // unsigned
      {405, 1, 1.0},
      {443, 25, 25.0},
      {551, 1000, 1000},
      {553, 2000, 6.0},
      {556, 7, 7.0},
      {557, 2, 2},
      {581, 0xFFFFFC18u, 0xFFFFFC18u},
      {653, static_cast<std::uint32_t>(-2000), -6.0},  // signed
      {670, 149, 2},                                   // fiftieths, integer division
      {683, 2, 2.0},
      {700, static_cast<std::uint32_t>(-40), -10.0},  // the handle's factor 4
      {703, static_cast<std::uint32_t>(-1000), -3.0},
      {713, 1000, 3.0},
      {727, 50, 50.0},
  };
  for (const GetCase& c : cases) {
    FakeAxis a;
    a.SetFactor(1000, 3);
    // Far from the fresh factor of about 333.3, so 700 shows which one it uses: -40 / 4 = -10,
    // against -0.12 with the other.
    a.handle_factor = 4.0;
    const AxPropRow* row = FindAxProp(c.id);
    ASSERT_NE(row, nullptr);
    // The row itself says which map the getter will read, so the value is planted there; for
    // mailbox rows arg is the firmware parameter.
    if (row->path == AxPropPath::kService) {
      a.service[c.id] = static_cast<std::int32_t>(c.word);
    } else {
      a.firmware[{row->arg, row->sub}] = c.word;
    }
    if (row->width == 8) {
      // No case expects -1, so a getter that answers success without storing is noticed; 0xDEAD
      // does the same for words.
      double d = -1;
      std::uint32_t len = 8;
      EXPECT_EQ(AxGetProperty(a, c.id, &d, &len), MVX_SUCCESS) << c.id;
      EXPECT_DOUBLE_EQ(d, c.expect) << c.id;
    } else {
      std::uint32_t w = 0xDEAD;
      std::uint32_t len = 4;
      EXPECT_EQ(AxGetProperty(a, c.id, &w, &len), MVX_SUCCESS) << c.id;
      EXPECT_EQ(w, static_cast<std::uint32_t>(c.expect)) << c.id;
    }
  }
}

// The byte offsets noted beside the checks follow 16 + 4 x index: word 9 lies at 52 and word 29 at
// 132. One length variable serves several calls, because a successful get leaves it at the width.
TEST(AxisPropertyGet, FeatureWordsAxisIndexAndFilterStages) {
  FakeAxis a;
  std::uint32_t w = 0;
  std::uint32_t len = 4;
  EXPECT_EQ(AxGetProperty(a, 301, &w, &len), MVX_SUCCESS);
  EXPECT_EQ(w, 0x37FDF7u);
  EXPECT_EQ(AxGetProperty(a, 306, &w, &len), MVX_SUCCESS);
  EXPECT_EQ(w, a.features.model[1]);  // E+20
  EXPECT_EQ(AxGetProperty(a, 316, &w, &len), MVX_SUCCESS);
  EXPECT_EQ(w, a.features.model[9]);  // E+52
  EXPECT_EQ(AxGetProperty(a, 337, &w, &len), MVX_SUCCESS);
  EXPECT_EQ(w, a.features.model[29]);  // E+132
  EXPECT_EQ(AxGetProperty(a, 552, &w, &len), MVX_SUCCESS);
  EXPECT_EQ(w, 3u);
  double d = 0;
  len = 8;
  EXPECT_EQ(AxGetProperty(a, 304, &d, &len), MVX_SUCCESS);
  EXPECT_EQ(d, 400000000.0);
  EXPECT_EQ(a.transactions, 0);  // none of these asks the card

  len = 4;
  EXPECT_EQ(AxGetProperty(a, 680, &w, &len), MVX_SUCCESS);
  ASSERT_EQ(a.reads.size(), 1u);
  EXPECT_EQ(a.reads[0].target, 1714u);
  // The sub-index is the property id less 674: 680 gives 6, in line with 675 and 682 in the set
  // table.
  EXPECT_EQ(a.reads[0].sub, 6u);
}

// The length goes in as the buffer's size and comes back as the property's width, also when the
// size was wrong, so a caller can learn the size it needs.
TEST(AxisPropertyGet, LengthRules) {
  FakeAxis a;
  // 338 takes any buffer that holds the word.
  std::uint64_t big = 0;
  std::uint32_t len = 8;
  EXPECT_EQ(AxGetProperty(a, 338, &big, &len), MVX_SUCCESS);
  EXPECT_EQ(len, 4u);
  // The word fills the first four bytes of the buffer, which are the low half of the integer on a
  // little-endian machine.
  EXPECT_EQ(static_cast<std::uint32_t>(big), a.features.model[30]);
  std::uint8_t small[2] = {0xAA, 0xAA};
  len = 2;
  EXPECT_EQ(AxGetProperty(a, 338, small, &len), MVX_ERR_DATA_SIZE_WRONG);
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(small[0], 0xAA);
  // 337: stored, but the length was wrong.
  big = 0;
  len = 8;
  EXPECT_EQ(AxGetProperty(a, 337, &big, &len), MVX_ERR_DATA_SIZE_WRONG);
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(static_cast<std::uint32_t>(big), a.features.model[29]);
  // 302 with 4 bytes: nothing stored.
  std::uint32_t w = 0x55;
  len = 4;
  // Storing here would write 8 bytes over a 4-byte variable, so the size is checked first.
  EXPECT_EQ(AxGetProperty(a, 302, &w, &len), MVX_ERR_DATA_SIZE_WRONG);
  EXPECT_EQ(len, 8u);
  EXPECT_EQ(w, 0x55u);
  // Unknown id: the length is left alone.
  len = 4;
  // An unknown id has no width to report.
  EXPECT_EQ(AxGetProperty(a, 314, &w, &len), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(AxGetProperty(a, 401, nullptr, &len), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(AxGetProperty(a, 401, &w, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
}

// A get fetches first and looks at the length afterwards: 3 is wrong for property 683, yet the
// card's refusal is what comes back, and the length is not corrected.
TEST(AxisPropertyGet, AFailedFetchLeavesBufferAndLength) {
  FakeAxis a;
  a.refusal = 0x80005002u;
  std::uint32_t w = 0x77;
  std::uint32_t len = 3;
  EXPECT_EQ(AxGetProperty(a, 683, &w, &len), MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED);
  EXPECT_EQ(w, 0x77u);
  EXPECT_EQ(len, 3u);
  // Cleared so that the second half fails through the service read alone.
  a.refusal.reset();
  a.fail_service = true;  // the pipe has gone: the factor falls back, the value fails
  double d = 9.0;
  len = 8;
  EXPECT_EQ(AxGetProperty(a, 401, &d, &len), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(d, 9.0);
  // The factor reports no error of its own, so a caller learns of a lost pipe from the fetch of
  // the value.
  EXPECT_EQ(AxUnitFactor(a), 1.0);
}

TEST(AxisUnitFactor, PulsesPerUnitOverTheDenominatorReadAfresh) {
  FakeAxis a;
  a.SetFactor(1000, 3);
  EXPECT_DOUBLE_EQ(AxUnitFactor(a), 1000.0 / 3.0);
  // Falling back to 1 keeps the getters, which divide by the factor, from dividing by 0.
  a.SetFactor(0, 3);  // no usable factor
  EXPECT_EQ(AxUnitFactor(a), 1.0);
  a.SetFactor(2000, 1);
  EXPECT_EQ(AxUnitFactor(a), 2000.0);  // nothing is cached
}

}  // namespace
