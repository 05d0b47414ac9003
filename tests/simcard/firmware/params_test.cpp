// System commands and parameter tables, through the system handshake as the
// card service posts them: every parameter id set in range, out of range,
// refused by a feature gate, read back, and its default after the
// initialisation of a robot and a non-robot model.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fw_test_card.h"
#include "mvx/error_codes.h"
#include "mvx/states.h"
#include "simcard/firmware/firmware.h"
#include "simcard/protocol/fw_params.h"

namespace {

using namespace simcard;
using namespace simcard::fw;
using fwtest::TestCard;

constexpr std::uint8_t kRobot = 0xAE;     // 4 axes, 1 group, the robot group
constexpr std::uint8_t kPlain = 0xA7;     // 4 axes, 2 groups
constexpr std::uint8_t kFull = 0xAA;      // 8 axes, 4 groups, every latch-buffer feature
constexpr std::uint8_t kBare = 0xA9;      // no compare, latch buffer, CAM-DO, simultaneous start, gantry
constexpr std::uint8_t kNoProfile = 0xB1; // no profile: no axis, no group

// Holds the result code and a copy of all 32 data words as they stand after the command. The data
// words answer the command only when result is MVX_SUCCESS; after a refusal they can still be what
// the host put there.
struct Answer {
  std::uint32_t result;
  std::uint32_t data[32];
};

// Posts one system command as the host does and runs the processor.
Answer Sys(TestCard& card, std::uint16_t id, std::uint8_t index, bool set, std::uint32_t sub,
           const std::vector<std::uint32_t>& data = {}, std::optional<std::uint32_t> word_count = {}) {
  // The command runs to its end inside this call: post, process, then read the answer, with no
  // Tick and no second thread. A test can therefore look at registers, shadow and shared memory as
  // soon as it returns.
  SharedBlock& sh = *card.shared;
  SystemCommandBlock b{};
  // Starting from the block already in shared memory keeps the words this helper does not set. A
  // GET thus carries whatever an earlier command left in the data area, except where `data`
  // overwrites it.
  SharedLoad(&b, &sh.system_command, sizeof b);
  b.id = id;
  b.index = index;
  b.set_flag = set ? 1 : 0;
  b.sub_index = sub;
  // Without an explicit count the command claims the words it carries, and at least one. The
  // explicit count lets a test claim a number that does not match, such as 40 words when 6 are
  // given, or 0.
  b.word_count = word_count ? *word_count : static_cast<std::uint32_t>(data.empty() ? 1 : data.size());
  // Only a SET starts from a zeroed data area, so the words after the given ones are 0. With
  // {value} alone, data[0] is the value and data[1] to data[31] are 0.
  if (set) std::memset(b.data, 0, sizeof b.data);
  // Words beyond the 32nd are dropped here, so a long vector cannot write past the block; the
  // count claimed in word_count is not cut and reaches the firmware as it is.
  for (std::size_t i = 0; i < data.size() && i < 32; ++i) b.data[i] = data[i];
  // The block is stored whole before the handshake is posted, because the post tells the processor
  // that a command is there to be read.
  SharedStore(&sh.system_command, &b, sizeof b);
  HostPost(sh.system_handshake, kSystemPosted);
  card.fw->ProcessSystemCommand();
  // State 0 means that the processor has acknowledged the command. This check runs for every
  // command of every test, and being an EXPECT it lets the test go on and names the id.
  EXPECT_EQ(HandshakeState(sh.system_handshake), 0u) << "id " << id;
  Answer a{};
  a.result = SharedField(sh.system_command.result);
  SharedLoad(a.data, sh.system_command.data, sizeof a.data);
  return a;
}

// Claims one word and sends none. The GETs that must carry something in the data area, such as a
// record's key, or ask for several words call Sys directly.
Answer Get(TestCard& c, std::uint16_t id, std::uint8_t index = 0, std::uint32_t sub = 0) {
  return Sys(c, id, index, false, sub);
}
// Gives back the result code alone; the stored value has to be read with a separate Get.
std::uint32_t Set(TestCard& c, std::uint16_t id, std::uint8_t index, std::uint32_t value, std::uint32_t sub = 0) {
  return Sys(c, id, index, true, sub, {value}).result;
}

// Builds a new card for each call, so nothing set in one test or table row reaches another.
// Several tests keep references into the firmware's parameters or registers, so the card returned
// here must outlive them.
std::unique_ptr<TestCard> RunningCard(std::uint8_t type) {
  auto c = std::make_unique<TestCard>(type);
  c->StartUp();
  c->fw->Tick();
  return c;
}

std::string Name(std::uint32_t id) { return std::string(FwParamNameOf(id)); }

// ---- Expected answers ----

struct Expect {
  std::uint32_t result;
  std::uint32_t value;
};
constexpr Expect V(std::uint32_t v) { return {MVX_SUCCESS, v}; }
// The value 0 is a filler: ExpectAnswer looks at the data only when MVX_SUCCESS is expected.
constexpr Expect E(std::uint32_t code) { return {code, 0}; }

constexpr std::uint32_t kNS = MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;  // 0x80005002
constexpr std::uint32_t kRO = MVX_ERR_DEV_PROPERTY_ID_READ_ONLY;      // 0x80005003
constexpr std::uint32_t kNF = MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED;     // 0x80005006
constexpr std::uint32_t kBV = MVX_ERR_AX_INVALID_PROPERTY_VALUE;      // 0x8000510A
// Since this word means "absent", -1 cannot be tested as a value either. Rows with negative
// positions use others, such as -2 or -5, and the huge refused velocity of FWP_AX_HOME_VEL_HIGH is
// 0xFFFFFFFE.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;  // no such case (never a value the rows use)

void ExpectAnswer(const Answer& a, const Expect& e, const std::string& what) {
  EXPECT_EQ(a.result, e.result) << what;
  // After an expected refusal data[0] can be a leftover of an earlier command, so comparing it
  // would tell nothing about this one.
  if (e.result == MVX_SUCCESS) {
    EXPECT_EQ(a.data[0], e.value) << what;
  }
}

// ---- Axis table ----

struct AxisRow {
  // Rows fill these fields by position and may stop early. {id, V(10000), V(10000), 77, 77} has no
  // refused value, no gate and sub-index 0. A new field belongs at the end, as one put in the
  // middle would shift the values of the rows.
  std::uint16_t id;
  Expect def_robot;  // GET after initialisation, model 0xAE, axis 1
  Expect def_plain;  // the same on model 0xA7
  // On model 0xAA, axis 2: a SET that is accepted and what GET then answers
  // (kNone: the id takes no SET, `set_refusal` is then its answer).
  std::uint32_t good = kNone;
  // Differs from `good` where the firmware does not keep the word as sent:
  // FWP_AX_HOME_EX_SWITCH_MODE takes 9 and answers 2, FWP_AX_1717 takes 5 and answers 0. With
  // kNone the SET is still made, but nothing is read back.
  std::uint32_t readback = kNone;
  std::uint32_t bad = kNone;        // a refused value...
  std::uint32_t bad_code = kNone;   // ...and its code
  // Used only when `good` is kNone: the answer to a SET of 1 on model 0xAA.
  std::uint32_t set_refusal = kNone;
  std::uint32_t gated_code = kNone; // SET on model 0xA9, which lacks the gate
  // Sent as the sub-index with each GET and SET of the row, in all three tests that walk the
  // table.
  std::uint32_t sub = 0;
};

// Positions travel as unsigned words in two's complement, so -10000000 is written and compared as
// 4284967296.
constexpr std::uint32_t kNeg10M = static_cast<std::uint32_t>(-10000000);

// Every id of the axis table, and a few numbers that are none.
const AxisRow kAxisRows[] = {
    // The model's words: read only.
    {FWP_AX_FEATURE_FLAGS, V(0x37FDF7), V(0x37FDF7), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_FEATURE_MAX_VEL, V(5000000), V(5000000), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_FEATURE_MAX_ACC, V(500000000), V(500000000), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_FEATURE_MAX_DEC, V(500000000), V(500000000), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1029, V(1), V(1), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1030, V(0xB), V(0xB), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1031, V(0xF), V(0xF), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1032, V(3), V(3), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1033, V(0x3F), V(0x3F), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1034, V(7), V(7), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1035, V(3), V(3), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1036, V(3), V(3), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1037, V(1), V(1), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1040, V(0), V(0), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1041, V(0xF), V(0xF), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1042, V(0xF), V(0xF), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1043, V(0xF), V(0xF), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1044, V(0x7F), V(0x7F), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1045, V(7), V(7), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1046, V(0), V(0), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1047, V(0x3F), V(0x3F), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1048, V(3), V(0x3F), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1049, V(0x1F), V(0x1F), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1050, V(0x1D), V(0x1D), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1051, V(1), V(1), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1052, V(0xF), V(0xF), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1053, V(0xF), V(0xF), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1054, V(0xF0F01), V(0xF0F01), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1055, V(0xFFFF), V(0xFFFF), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1056, V(7), V(7), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1057, V(7), V(7), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1058, V(7), V(7), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1059, V(7), V(7), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1060, V(0xFF), V(0xFF), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1061, V(7), V(7), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1588, V(1), V(1), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1743, V(0), V(0), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1744, V(0), V(0), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1745, V(0), V(0), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1731, V(0), V(0), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_CMP_DATA, V(0), V(0), kNone, kNone, kNone, kNone, kRO},
    {FWP_AX_1664, V(0), V(0), kNone, kNone, kNone, kNone, kRO},

    // Speed sets (the maxima of model 0xAA's defaults bound them).
    {FWP_AX_VEL_LOW, V(2000), V(2000), 5000000, 5000000, 5000001, MVX_ERR_AX_INVALID_LOW_VEL_PARAM},
    {FWP_AX_VEL_HIGH, V(8000), V(8000), 123456, 123456, 5000001, MVX_ERR_AX_INVALID_HIGH_VEL_PARAM},
    {FWP_AX_ACC, V(10000), V(10000), 50000000, 50000000, 50000001, MVX_ERR_AX_INVALID_ACC_PARAM},
    {FWP_AX_DEC, V(10000), V(10000), 7, 7, 50000001, MVX_ERR_AX_INVALID_DEC_PARAM},
    {FWP_AX_JERK, V(0), V(0), 1, 1, 2, MVX_ERR_AX_INVALID_JERK_PARAM},
    {FWP_AX_HOME_VEL_LOW, V(2000), V(2000), 100, 100, 5000001, MVX_ERR_AX_INVALID_HOME_LOW_VEL},
    {FWP_AX_HOME_VEL_HIGH, V(8000), V(8000), 200, 200, 0xFFFFFFFE, MVX_ERR_AX_INVALID_HOME_HIGH_VEL},
    {FWP_AX_HOME_ACC, V(10000), V(10000), 300, 300, 50000001, MVX_ERR_AX_INVALID_HOME_ACC},
    {FWP_AX_HOME_DEC, V(10000), V(10000), 400, 400, 50000001, MVX_ERR_AX_INVALID_HOME_DEC},
    {FWP_AX_HOME_JERK, V(0), V(0), 1, 1, 2, MVX_ERR_AX_INVALID_HOME_JERK},
    {FWP_AX_JOG_VEL_LOW, V(2000), V(2000), 10, 10, 5000001, MVX_ERR_AX_INVALID_JOG_LOW_VEL},
    {FWP_AX_JOG_VEL_HIGH, V(8000), V(8000), 20, 20, 5000001, MVX_ERR_AX_INVALID_JOG_HIGH_VEL},
    {FWP_AX_JOG_ACC, V(10000), V(10000), 30, 30, 50000001, MVX_ERR_AX_INVALID_ACC},
    {FWP_AX_JOG_DEC, V(10000), V(10000), 40, 40, 50000001, MVX_ERR_AX_INVALID_DEC},
    {FWP_AX_KILL_DEC, V(100000), V(100000), 50000000, 50000000, 50000001, MVX_ERR_AX_INVALID_KILL_DEC},
    {FWP_AX_JERK_PERCENT, V(50), V(50), 25, 25, 51, MVX_ERR_AX_INVALID_JERK_PARAM},
    {FWP_AX_HOME_JERK_PERCENT, V(50), V(50), 0, 0, 51, MVX_ERR_AX_INVALID_HOME_JERK},

    // Maxima, bounded by the model.
    {FWP_AX_MAX_VEL, V(5000000), V(5000000), 4000000, 4000000, 5000001, MVX_ERR_AX_INVALID_VEL_CONFIG},
    {FWP_AX_MAX_ACC, V(50000000), V(50000000), 500000000, 500000000, 500000001, MVX_ERR_AX_INVALID_ACC_CONFIG},
    {FWP_AX_MAX_DEC, V(50000000), V(50000000), 1, 1, 500000001, MVX_ERR_AX_INVALID_DEC_CONFIG},
    {FWP_AX_MAX_JERK, V(1), V(1), 0, 0, 2, MVX_ERR_AX_INVALID_JERK_CONFIG},

    {FWP_AX_PLS_PER_UNIT, V(1000), V(1), 2000, 2000, 0, kBV},
    {FWP_AX_PPU_DENOMINATOR, V(1), V(1), 3, 3, 0, kBV},
    {FWP_AX_HOME_MODE_EX, V(0), V(0), 2, 2, 3, kBV},
    {FWP_AX_HOME_EX_SWITCH_MODE, V(2), V(2), 9, 2},
    {FWP_AX_HOME_CROSS_DIS, V(10000), V(10000), 77, 77},
    {FWP_AX_HOME_OFFSET_DISTANCE, V(0), V(0), static_cast<std::uint32_t>(-5), static_cast<std::uint32_t>(-5)},
    {FWP_AX_HOME_OFFSET_VEL, V(8000), V(8000), 900, 900},
    {FWP_AX_HOME_PARAMS, V(0), V(0), 4321, 4321},

    {FWP_AX_PLS_IN_MDE, V(2), V(2), 3, 3, 4, kBV},
    {FWP_AX_PLS_IN_LOGIC, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_PLS_IN_MAX_FREQ, V(1), V(1), 3, 3, 4, kBV},
    {FWP_AX_PLS_OUT_MDE, V(16), V(16), 32, 32, 3, kBV},
    {FWP_AX_PULSE_OUT_REVERSE, V(0), V(0), 1, 1},

    // Enables, logics and reactions.
    {FWP_AX_ALM_ENABLE, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_ALM_LOGIC, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_ALM_REACT, V(1), V(1), 0, 0, 2, kBV},
    {FWP_AX_INP_ENABLE, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_INP_LOGIC, V(1), V(1), 0, 0, 2, kBV},
    {FWP_AX_ERC_LOGIC, V(1), V(1), 0, 0, 2, kBV},
    {FWP_AX_ERC_EN_MDE, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_EL_ENABLE, V(1), V(1), 0, 0, 2, kBV},
    {FWP_AX_EL_LOGIC, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_EL_REACT, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_SW_MEL_ENABLE, V(1), V(0), 1, 1, 2, kBV},
    {FWP_AX_SW_PEL_ENABLE, V(1), V(0), 1, 1, 2, kBV},
    {FWP_AX_SW_MEL_REACT, V(1), V(1), 0, 0, 2, kBV},
    {FWP_AX_SW_PEL_REACT, V(1), V(1), 0, 0, 2, kBV},
    {FWP_AX_SW_MEL_VALUE, V(kNeg10M), V(kNeg10M), static_cast<std::uint32_t>(-2), static_cast<std::uint32_t>(-2)},
    {FWP_AX_SW_PEL_VALUE, V(10000000), V(10000000), 0x7FFFFFFF, 0x7FFFFFFF},
    {FWP_AX_ORG_LOGIC, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_ORG_REACT, V(1), V(1), 0, 0, 2, kBV},
    {FWP_AX_EZ_LOGIC, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_HOME_RESET_ENABLE, V(1), V(1), 0, 0, 2, kBV},
    {FWP_AX_1668, V(1), V(1), 0, 0, 2, kBV},
    {FWP_AX_BACKLASH_ENABLE, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_BACKLASH_PULSES, V(10), V(10), 4095, 4095, 4096, kBV},
    {FWP_AX_BACKLASH_VEL, V(1000), V(1000), 5000000, 5000000, 5000001, kBV},
    {FWP_AX_LATCH_LOGIC, V(0), V(0), 1, 1, 2, kBV, kNone, kNS},
    {FWP_AX_LATCH_EN, V(0), V(0), 1, 1, 2, kBV, kNone, kNS},
    {FWP_AX_IN1_STOP_ENABLE, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_IN1_STOP_REACT, V(1), V(1), 0, 0, 2, kBV},
    {FWP_AX_IN1_STOP_LOGIC, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_IN2_STOP_ENABLE, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_IN2_STOP_REACT, V(1), V(1), 0, 0, 2, kBV},
    {FWP_AX_IN2_STOP_LOGIC, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_IN4_STOP_ENABLE, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_IN4_STOP_REACT, V(1), V(1), 0, 0, 2, kBV},
    {FWP_AX_IN4_STOP_LOGIC, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_IN5_STOP_ENABLE, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_IN5_STOP_REACT, V(1), V(1), 0, 0, 2, kBV},
    {FWP_AX_IN5_STOP_LOGIC, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_IN1_STOP_EDGE, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_IN2_STOP_EDGE, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_IN4_STOP_EDGE, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_IN5_STOP_EDGE, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_IN1_OFFSET, V(0), V(0), static_cast<std::uint32_t>(-300), static_cast<std::uint32_t>(-300)},
    {FWP_AX_IN2_OFFSET, V(0), V(0), 300, 300},
    {FWP_AX_IN4_OFFSET, V(0), V(0), 400, 400},
    {FWP_AX_IN5_OFFSET, V(0), V(0), 500, 500},

    // Compare (feature 0x1000).
    {FWP_AX_CMP_SRC, V(0), V(0), 1, 1, 2, kBV, kNone, kNS},
    {FWP_AX_CMP_METHOD, V(0), V(0), 1, 1, 2, kBV, kNone, kNS},
    {FWP_AX_CMP_PULSE_MODE, V(0), V(0), 1, 1, 2, kBV, kNone, kNS},
    {FWP_AX_CMP_PULSE_LOGIC, V(1), V(1), 0, 0, 2, kBV, kNone, kNS},
    {FWP_AX_CMP_PULSE_WIDTH, V(0), V(0), 7, 7, 8, kBV, kNone, kNS},
    // Its low half is the pulse-width register, which width code 0 sets to 250.
    {FWP_AX_CMP_PULSE_WIDTH_EX, V(250), V(250), 0x12345678, 0x12345678, kNone, kNone, kNone, kNS},
    {FWP_AX_CMP_ENABLE, V(0), V(0), 1, 1, 2, kBV, kNone, kNS},
    {FWP_AX_GEN_DO_ENABLE, V(1), V(1), 0, 0, 2, kBV},

    // External drive and the module range.
    {FWP_AX_EXT_MASTER_SRC, V(0), V(0), 0, 0, 1, kBV},
    {FWP_AX_EXT_SEL_ENABLE, V(0), V(0), 0, 0, 1, kBV},
    {FWP_AX_EXT_PULSE_NUM, V(1), V(1), 1000, 1000, 1001, kBV},
    {FWP_AX_EXT_PULSE_IN_MODE, V(2), V(2), 3, 3, 4, kBV},
    {FWP_AX_EXT_PRESET_NUM, V(0), V(0), 1, 1, 0, kBV},
    {FWP_AX_MODULE_RANGE, V(0), V(0), 8000000, 8000000, 10, kBV},

    // CAM-DO (feature 0x4000).
    {FWP_AX_CAM_DO_ENABLE, V(0), V(0), 1, 1, 2, kBV, kNone, kNS},
    {FWP_AX_CAM_DO_LO_LIMIT, V(10000), V(10000), static_cast<std::uint32_t>(-9), static_cast<std::uint32_t>(-9),
     kNone, kNone, kNone, kNS},
    {FWP_AX_CAM_DO_HI_LIMIT, V(20000), V(20000), 99, 99, kNone, kNone, kNone, kNS},
    {FWP_AX_1663, V(0), V(0), 1, 1, 2, kBV, kNone, kNS},
    {FWP_AX_CAM_DO_CMP_SRC, V(0), V(0), 1, 1, 2, kBV, kNone, kNS},
    {FWP_AX_CAM_DO_LOGIC, V(1), V(1), 0, 0, 2, kBV, kNone, kNS},

    // Simultaneous start (feature 0x10000): 0x4000 names axis 7.
    {FWP_AX_SIM_START_SOURCE, V(0), V(0), 0x4000, 0x4000, 0x3, kBV, kNone, kNS},

    // Latch buffer (feature 0x2000 and the bits of FWP_AX_1048).
    {FWP_AX_LATCH_BUF_ENABLE, E(kNS), V(0), 1, 1, 2, kBV, kNone, kNS},
    {FWP_AX_LATCH_BUF_MIN_DIST, E(kNS), V(1000), 55, 55, kNone, kNone, kNone, kNS},
    {FWP_AX_LATCH_BUF_EVENT_NUM, E(kNS), V(128), 128, 128, 129, kBV, kNone, kNS},
    {FWP_AX_LATCH_BUF_SOURCE, E(kNS), V(0), 1, 1, 2, kBV, kNone, kNS},
    {FWP_AX_LATCH_BUF_AXIS_ID, E(kNS), E(kNS), 7, 7, 8, kBV, kNone, kNS},
    {FWP_AX_LATCH_BUF_EDGE, E(kNS), E(kNS), 2, 2, 3, kBV, kNone, kNS},

    {FWP_AX_1697, V(2), V(2), 255, 255, 0, kBV},
    {FWP_AX_1698, E(kNS), V(0), 12345, 12345, kNone, kNone, kNone, kNS},

    // Tolerances.
    {FWP_AX_PEL_TOLERANCE_ENABLE, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_PEL_TOLERANCE_VALUE, V(5000), V(5000), 1, 1},
    {FWP_AX_SW_PEL_TOLERANCE_ENABLE, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_SW_PEL_TOLERANCE_VALUE, V(5000), V(5000), 2, 2},
    {FWP_AX_MEL_TOLERANCE_ENABLE, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_MEL_TOLERANCE_VALUE, V(5000), V(5000), 3, 3},
    {FWP_AX_SW_MEL_TOLERANCE_ENABLE, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_SW_MEL_TOLERANCE_VALUE, V(5000), V(5000), 4, 4},

    // The filter time of input 1 (the sub-index picks the input).
    {FWP_AX_FILTER_TIME, V(0), V(0), 3, 3, 4, kBV, kNone, kNone, 1},
    {FWP_AX_JOG_VL_TIME, V(0), V(0), 250, 250},
    {FWP_AX_1717, V(0), V(0), 5, 0},

    // Simulated special inputs read back as the status bit.
    {FWP_AX_SPECIAL_DI_0, V(0), V(0), 1, 1},
    {FWP_AX_SPECIAL_DI_1, V(0), V(0), 1, 1},
    {FWP_AX_SPECIAL_DI_2, V(0), V(0), 1, 1},
    {FWP_AX_SPECIAL_DI_3, V(0), V(0), 1, 1},
    {FWP_AX_1752, V(0), V(0), 1, 1},
    {FWP_AX_1753, V(0), V(0), 1, 1},
    {FWP_AX_1754, V(0), V(0), 1, 1},

    // Latch registers and buffer reads.
    {FWP_AX_1793, V(0), V(0), kNone, kNone, kNone, kNone, kRO, kNF},
    {FWP_AX_1794, V(0), V(0), kNone, kNone, kNone, kNone, kRO, kNF},
    {FWP_AX_LATCH_BUF_COUNT, E(kNF), V(0), kNone, kNone, kNone, kNone, kRO, kNF},
    {FWP_AX_LATCH_BUF_DATA, E(kNF), E(MVX_ERR_DEV_INVALID_PARAM), kNone, kNone, kNone, kNone, kRO, kNF},

    // Actions: nothing to read back.
    {FWP_AX_LATCH_RESET, E(kNS), E(kNS), 0, kNone, kNone, kNone, kNone, kNS},
    {FWP_AX_LATCH_TRIGGER, E(kNS), E(kNS), 0, kNone, kNone, kNone, kNone, kNS},
    {FWP_AX_LATCH_BUF_RESET, E(kNS), E(kNS), 0, kNone, kNone, kNone, kNone, kNF},

    // Ids the table does not serve.
    {1038, E(kNS), E(kNS), kNone, kNone, kNone, kNone, kNS},
    {1039, E(kNS), E(kNS), kNone, kNone, kNone, kNone, kNS},

    // Kept for the driver library's axis properties.
    {FWP_AX_JOG_JERK, V(0), V(0), 1, 1, 2, MVX_ERR_AX_INVALID_JERK_PARAM},
    {FWP_AX_JOG_JERK_PERCENT, V(50), V(50), 25, 25, 0, kBV},
    {FWP_AX_FEEDBACK_RATIO, V(1), V(1), 3, 3},
    {FWP_AX_1707, V(0), V(0), 7, 7},
    {FWP_AX_1708, V(0), V(0), 8, 8},
    {FWP_AX_1709, V(0), V(0), 9, 9},
    {FWP_AX_MULTI_CMP_DEVIATION, V(0), V(0), 12, 12},
    {FWP_AX_1728, V(0), V(0), static_cast<std::uint32_t>(-40), static_cast<std::uint32_t>(-40)},
    {FWP_AX_PEL_LOGIC, V(0), V(0), 1, 1, 2, kBV},
    {FWP_AX_MEL_LOGIC, V(0), V(0), 1, 1, 2, kBV},
    {0x7FF, E(kNS), E(kNS), kNone, kNone, kNone, kNone, kNS},
};

// Compare table, index and run, and the tangent start, hand their work to
// the compare and following areas; only their gates are this table's.
TEST(AxisTable, EveryIdDefaultsAfterInitialisation) {
  // One card of each model serves all the rows, because this test sends only GETs and leaves the
  // parameters at their defaults.
  auto robot = RunningCard(kRobot);
  auto plain = RunningCard(kPlain);
  for (const AxisRow& r : kAxisRows) {
    ExpectAnswer(Get(*robot, r.id, 1, r.sub), r.def_robot, Name(r.id) + " robot default");
    ExpectAnswer(Get(*plain, r.id, 1, r.sub), r.def_plain, Name(r.id) + " default");
  }
}

TEST(AxisTable, EveryIdSetInRangeOutOfRangeAndReadBack) {
  for (const AxisRow& r : kAxisRows) {
    // A new card for each row keeps the rows independent of their order. One row lowers
    // FWP_AX_MAX_VEL to 4000000, and on a shared card that maximum would still be in force for
    // every row after it.
    auto card = RunningCard(kFull);
    const std::string what = Name(r.id);
    // These ids accept no value, so one SET of 1 is enough to see the refusal, and there is
    // nothing to read back.
    if (r.good == kNone) {
      EXPECT_EQ(Set(*card, r.id, 2, 1, r.sub), r.set_refusal) << what;
      continue;
    }
    if (r.bad != kNone) {
      // A refused SET leaves the stored value as it was.
      const Answer before = Get(*card, r.id, 2, r.sub);
      // The refused value is sent while the id still holds its default, so the GETs before and
      // after must both show that default. For FWP_AX_VEL_LOW, 5000001 is refused and the stored
      // velocity stays.
      EXPECT_EQ(Set(*card, r.id, 2, r.bad, r.sub), r.bad_code) << what;
      const Answer after = Get(*card, r.id, 2, r.sub);
      EXPECT_EQ(after.result, before.result) << what;
      EXPECT_EQ(after.data[0], before.data[0]) << what;
    }
    EXPECT_EQ(Set(*card, r.id, 2, r.good, r.sub), MVX_SUCCESS) << what;
    // The latch actions stop here: their SET succeeds on this model, but the id has no value and a
    // GET of it is refused.
    if (r.readback != kNone) {
      const Answer a = Get(*card, r.id, 2, r.sub);
      EXPECT_EQ(a.result, MVX_SUCCESS) << what;
      EXPECT_EQ(a.data[0], r.readback) << what;
    }
  }
}

TEST(AxisTable, FeatureGatesRefuse) {
  auto bare = RunningCard(kBare);
  for (const AxisRow& r : kAxisRows) {
    if (r.gated_code == kNone) continue;
    // The value sent is the row's good one, so the missing feature is what causes the refusal and
    // not the range. Read-only latch ids have no good value and get 0; they show that the gate is
    // checked before the access: FWP_AX_1793 answers kNF here but kRO on model 0xAA.
    EXPECT_EQ(Set(*bare, r.id, 1, r.good == kNone ? 0 : r.good, r.sub), r.gated_code) << Name(r.id);
  }
  // The commands that other areas run are gated here.
  EXPECT_EQ(Set(*bare, FWP_AX_CMP_TABLE, 0, 5), kNF);
  EXPECT_EQ(Set(*bare, FWP_AX_CMP_INDEX, 0, 0), kNF);
  EXPECT_EQ(Set(*bare, FWP_AX_CMP_AUTO, 0, 0), kNF);
  EXPECT_EQ(Set(*bare, FWP_AX_TANGENT, 0, 0), kNF);
  // Gated GETs answer "not served".
  EXPECT_EQ(Get(*bare, FWP_AX_CMP_SRC, 1).result, kNS);
  // A GET of this id answers "not served" on the robot model as well, as its row in the axis table
  // expects.
  EXPECT_EQ(Get(*bare, FWP_AX_LATCH_BUF_ENABLE, 1).result, kNS);
}

// The bound is the maximum now set for the axis, not the model's 5000000: the same 200000 is
// refused under a maximum of 100000 and accepted once the maximum is 300000.
TEST(AxisTable, VelocityBoundFollowsTheMaximum) {
  auto card = RunningCard(kPlain);
  ASSERT_EQ(Set(*card, FWP_AX_MAX_VEL, 0, 100000), MVX_SUCCESS);
  EXPECT_EQ(Set(*card, FWP_AX_VEL_HIGH, 0, 200000), MVX_ERR_AX_INVALID_HIGH_VEL_PARAM);
  ASSERT_EQ(Set(*card, FWP_AX_MAX_VEL, 0, 300000), MVX_SUCCESS);
  EXPECT_EQ(Set(*card, FWP_AX_VEL_HIGH, 0, 200000), MVX_SUCCESS);
  EXPECT_EQ(Get(*card, FWP_AX_VEL_HIGH, 0).data[0], 200000u);
}

// The same word is judged by the number of axes: 0x1000 is refused with four and accepted with six
// or eight. With six axes 0x400000 is refused, while eight axes accept 0x800000 and refuse
// 0x1000000.
TEST(AxisTable, SimultaneousStartSourceNamesOnlyAxesOfTheModel) {
  auto four = RunningCard(kPlain);
  auto eight = RunningCard(kFull);
  auto six = RunningCard(0xA8);
  EXPECT_EQ(Set(*four, FWP_AX_SIM_START_SOURCE, 0, 0x1000), kBV);
  EXPECT_EQ(Set(*six, FWP_AX_SIM_START_SOURCE, 0, 0x1000), MVX_SUCCESS);
  EXPECT_EQ(Set(*six, FWP_AX_SIM_START_SOURCE, 0, 0x400000), kBV);
  EXPECT_EQ(Set(*eight, FWP_AX_SIM_START_SOURCE, 0, 0x1000), MVX_SUCCESS);
  EXPECT_EQ(Set(*eight, FWP_AX_SIM_START_SOURCE, 0, 0x800000), MVX_SUCCESS);
  EXPECT_EQ(Set(*eight, FWP_AX_SIM_START_SOURCE, 0, 0x1000000), kBV);
}

TEST(AxisTable, IndexBeyondTheModelRunsNothing) {
  auto card = RunningCard(kPlain);
  // Axes count from 0, so 4 is the first index past a four-axis model, as group 2 is past its two
  // groups below. The two tables refuse with different codes.
  EXPECT_EQ(Set(*card, FWP_AX_VEL_LOW, 4, 10), MVX_ERR_AX_INVALID_PHYSICAL_AXIS);
  // 255 is the largest index the command's byte can carry.
  EXPECT_EQ(Get(*card, FWP_AX_VEL_LOW, 255).result, MVX_ERR_AX_INVALID_PHYSICAL_AXIS);
  EXPECT_EQ(Set(*card, FWP_GP_VEL_LOW, 2, 10), MVX_ERR_GP_NOT_FOUND_IN_DEVICE);
  auto none = RunningCard(kNoProfile);
  // With no axis and no group even index 0 is beyond the model, so both tables refuse it.
  EXPECT_EQ(Get(*none, FWP_AX_VEL_LOW, 0).result, MVX_ERR_AX_INVALID_PHYSICAL_AXIS);
  EXPECT_EQ(Get(*none, FWP_GP_VEL_LOW, 0).result, MVX_ERR_GP_NOT_FOUND_IN_DEVICE);
  // A card without a profile still answers its device ids.
  EXPECT_EQ(Get(*none, FWP_DEV_FW_VERSION).data[0], 4101u);
}

TEST(AxisTable, RegistersFollowTheParameters) {
  auto card = RunningCard(kFull);
  // No Tick runs between a SET and the register reads of this test, so the registers must be
  // written while the command itself is processed.
  AsicRegisterMap& regs = card->fw->Registers();
  // Axis 5: chip 1, slot 1.
  ASSERT_EQ(Set(*card, FWP_AX_SW_PEL_VALUE, 5, 0x12345), MVX_SUCCESS);
  EXPECT_EQ(regs.ReadPair(5, reg::kSwPosLimit), 0x12345);
  ASSERT_EQ(Set(*card, FWP_AX_PLS_OUT_MDE, 5, 4), MVX_SUCCESS);
  // The register does not hold the mode word as sent: mode 4 shows as 3 in the low two bits.
  EXPECT_EQ(regs.ReadAxis(5, reg::kPulseOutMode) & 0x3, 3);
  ASSERT_EQ(Set(*card, FWP_AX_ALM_LOGIC, 5, 1), MVX_SUCCESS);
  EXPECT_TRUE(regs.AxisBits(5, reg::kLogicBits, 0x4));
  ASSERT_EQ(Set(*card, FWP_AX_ALM_REACT, 5, 0), MVX_SUCCESS);
  // The reaction bit is set when the parameter is 0, the reverse of the logic bit above, which is
  // set by a 1.
  EXPECT_TRUE(regs.AxisBits(5, reg::kReactionBits, 0x4));
  ASSERT_EQ(Set(*card, FWP_AX_1697, 5, 0x21), MVX_SUCCESS);
  EXPECT_EQ(regs.SyncMask(5), 0x21);
  ASSERT_EQ(Set(*card, FWP_AX_CMP_PULSE_WIDTH, 5, 3), MVX_SUCCESS);
  // Pulse widths are given as codes and the register holds the width behind the code: 3 writes
  // 2500, as code 0 stands for 250 after initialisation.
  EXPECT_EQ(regs.ReadAxis(5, reg::kCmpPulseWidth), 2500);
  ASSERT_EQ(Set(*card, FWP_AX_SPECIAL_DI_3, 5, 1), MVX_SUCCESS);
  // The simulated input is not kept apart from the real signals: it shows as the alarm bit of the
  // axis status.
  EXPECT_TRUE(regs.AxisStatus(5) & axst::kAlarm);
  ASSERT_EQ(Set(*card, FWP_AX_SPECIAL_DI_3, 5, 2), MVX_SUCCESS);  // anything but 1 clears
  EXPECT_FALSE(regs.AxisStatus(5) & axst::kAlarm);
  // A filter time wider than its field is refused and leaves the register.
  ASSERT_EQ(Set(*card, FWP_AX_FILTER_TIME, 5, 2, 3), MVX_SUCCESS);
  EXPECT_EQ(Set(*card, FWP_AX_FILTER_TIME, 5, 4, 3), kBV);
  EXPECT_EQ(Get(*card, FWP_AX_FILTER_TIME, 5, 3).data[0], 2u);
  // The value 1 is in range, so the refusal comes from the sub-index: the inputs are counted from
  // 1, and 0 names none.
  EXPECT_EQ(Set(*card, FWP_AX_FILTER_TIME, 5, 1, 0), kBV);
}

TEST(AxisTable, GeneralOutputsAndTheOutputFunctions) {
  auto card = RunningCard(kPlain);
  // The reference is to the live parameter block, so each check below sees the effect of the SET
  // just before it without asking for a copy again.
  const AxisParamBlock& b = card->fw->Params().axis[1];
  // After initialisation the outputs are general outputs.
  EXPECT_TRUE(b.Enabled(axenable::kGeneralOutputs));
  // special_output is the reverse of the general-outputs enable: 0 while the outputs are general,
  // 1 while compare or CAM-DO has them. The test checks that both change together.
  EXPECT_EQ(b.special_output, 0);
  // Giving them to compare and CAM-DO enables both (the model has both).
  ASSERT_EQ(Set(*card, FWP_AX_GEN_DO_ENABLE, 1, 0), MVX_SUCCESS);
  EXPECT_FALSE(b.Enabled(axenable::kGeneralOutputs));
  EXPECT_TRUE(b.Enabled(axenable::kCompare));
  EXPECT_TRUE(b.Enabled(axenable::kCamDo));
  EXPECT_EQ(b.special_output, 1);
  // The settings built for reading back must carry the same word as the block itself.
  EXPECT_EQ(b.ReadBackSettings().special_output, 1);
  // Back to general outputs clears both.
  ASSERT_EQ(Set(*card, FWP_AX_GEN_DO_ENABLE, 1, 1), MVX_SUCCESS);
  EXPECT_FALSE(b.Enabled(axenable::kCompare));
  EXPECT_FALSE(b.Enabled(axenable::kCamDo));
  EXPECT_EQ(b.special_output, 0);
  // One function enabled takes the outputs; disabling the last gives them back.
  ASSERT_EQ(Set(*card, FWP_AX_CMP_ENABLE, 1, 1), MVX_SUCCESS);
  // Compare alone is enough to take the outputs; FWP_AX_GEN_DO_ENABLE has not been sent since it
  // was set to 1.
  EXPECT_FALSE(b.Enabled(axenable::kGeneralOutputs));
  ASSERT_EQ(Set(*card, FWP_AX_CMP_ENABLE, 1, 0), MVX_SUCCESS);
  EXPECT_TRUE(b.Enabled(axenable::kGeneralOutputs));
}

TEST(AxisTable, PulseFactorAndRobotLimits) {
  auto card = RunningCard(kRobot);
  const ParamArea& p = card->fw->Params();
  // The factor is pulses per unit divided by the denominator, here 1000 / 1.
  EXPECT_DOUBLE_EQ(p.axis[2].pulse_factor, 1000.0);
  // Z (axis 2) is kept in thousandths: 10,000,000 pulses / 1000 * 1000.
  EXPECT_DOUBLE_EQ(p.robot.limit_pos[3], 10000000.0);
  ASSERT_EQ(Set(*card, FWP_AX_PPU_DENOMINATOR, 0, 4), MVX_SUCCESS);
  // A new denominator changes the factor at once: 1000 / 4 = 250.
  EXPECT_DOUBLE_EQ(p.axis[0].pulse_factor, 250.0);
  // The robot limits are worked out again when the factor changes, though no limit was sent:
  // 10,000,000 / 250 = 40,000, and the same with a minus sign for the lower one.
  EXPECT_DOUBLE_EQ(p.robot.limit_pos[0], 40000.0);
  EXPECT_DOUBLE_EQ(p.robot.limit_neg[0], -40000.0);
  ASSERT_EQ(Set(*card, FWP_AX_SW_MEL_VALUE, 3, static_cast<std::uint32_t>(-2000)), MVX_SUCCESS);
  // -2000 pulses / 1000 = -2. Axis order and coordinate order differ for the last two: axis 2 is
  // coordinate 3 and axis 3 is coordinate 2, so an axis number must not be used directly as an
  // index into the limits.
  EXPECT_DOUBLE_EQ(p.robot.limit_neg[2], -2.0);  // R is coordinate 2
}

TEST(AxisTable, LatchTriggerAndLatchBuffer) {
  auto card = RunningCard(kFull);
  // Without latching enabled the trigger does nothing.
  ASSERT_EQ(Set(*card, FWP_AX_LATCH_TRIGGER, 0, 0), MVX_SUCCESS);
  // The trigger is accepted even though it latches nothing, so its result code does not tell
  // whether a position was taken; the flag does.
  EXPECT_EQ(card->fw->Shadow().axis_status[0].latch_flag, 0);
  // Both enables are needed for what follows: latching itself, and the buffer that keeps each
  // position instead of the last one alone.
  ASSERT_EQ(Set(*card, FWP_AX_LATCH_EN, 0, 1), MVX_SUCCESS);
  ASSERT_EQ(Set(*card, FWP_AX_LATCH_BUF_ENABLE, 0, 1), MVX_SUCCESS);
  for (std::int32_t pos : {100, 200, 300, 400}) {
    // The position is written straight into the shadow and latched by the trigger that follows,
    // with no Tick between the two.
    card->fw->Shadow().axis_status[0].command_position = pos;
    ASSERT_EQ(Set(*card, FWP_AX_LATCH_TRIGGER, 0, 0), MVX_SUCCESS);
  }
  EXPECT_EQ(card->fw->Shadow().axis_status[0].latch_flag, 1);
  // The latch raises its event in shared memory during the command, without waiting for a Tick.
  EXPECT_EQ(AtomicLoad(card->shared->axis_events[0]) & 0x04, 0x04u);
  // The register keeps only the latest latch: after 100, 200, 300 and 400 it reads 400. The
  // earlier three are found in the buffer alone.
  EXPECT_EQ(static_cast<std::int32_t>(Get(*card, FWP_AX_1794, 0).data[0]), 400);
  EXPECT_FALSE(card->fw->Registers().AxisStatus(0) & axst::kLatch);  // the signal is cleared again

  Answer count = Get(*card, FWP_AX_LATCH_BUF_COUNT, 0);
  EXPECT_EQ(count.data[0], 4u);
  // The second word is the room left: four positions are held and 124 more fit, 128 in all.
  EXPECT_EQ(count.data[1], 124u);
  // Two positions after the first one; the read removes those and the one before.
  Answer data = Sys(*card, FWP_AX_LATCH_BUF_DATA, 0, false, 1, {}, 2);
  ASSERT_EQ(data.result, MVX_SUCCESS);
  // The buffer holds 100, 200, 300, 400. Sub-index 1 skips the first position and the word count 2
  // asks for the next two, so 200 and 300 are answered. Those two and the skipped 100 then leave
  // the buffer, and 400 remains.
  EXPECT_EQ(data.data[0], 200u);
  EXPECT_EQ(data.data[1], 300u);
  EXPECT_EQ(Get(*card, FWP_AX_LATCH_BUF_COUNT, 0).data[0], 1u);
  // One position is left, at offset 0, so a read that starts at offset 1 finds nothing and is
  // refused. The next line shows that a read of zero words is refused too.
  EXPECT_EQ(Sys(*card, FWP_AX_LATCH_BUF_DATA, 0, false, 1, {}, 1).result, MVX_ERR_DEV_INVALID_PARAM);
  EXPECT_EQ(Sys(*card, FWP_AX_LATCH_BUF_DATA, 0, false, 0, {}, 0).result, MVX_ERR_DEV_INVALID_PARAM);
  ASSERT_EQ(Set(*card, FWP_AX_LATCH_BUF_RESET, 0, 0), MVX_SUCCESS);
  EXPECT_EQ(Get(*card, FWP_AX_LATCH_BUF_COUNT, 0).data[0], 0u);

  // Emptying the buffer and clearing the latch flag are separate actions; the flag goes with this
  // one.
  ASSERT_EQ(Set(*card, FWP_AX_LATCH_RESET, 0, 0), MVX_SUCCESS);
  EXPECT_EQ(card->fw->Shadow().axis_status[0].latch_flag, 0);
}

TEST(AxisTable, HomeParamsStoreTheSecondSpeedBlock) {
  auto card = RunningCard(kPlain);
  const std::vector<std::uint32_t> block = {100, 2000, 30000, 40000, 55, 0x00000101};
  ASSERT_EQ(Sys(*card, FWP_AX_HOME_PARAMS, 3, true, 0, block).result, MVX_SUCCESS);
  const SpeedBlock& s = card->fw->Params().axis[3].home_params;
  // The words land in the block in order: start velocity 100 first, deceleration 40000 fourth,
  // distance 55 fifth. The last word packs two fields, so 0x101 gives both direction 1 and profile
  // type 1.
  EXPECT_EQ(s.start_velocity, 100);
  EXPECT_EQ(s.deceleration, 40000);
  EXPECT_EQ(s.decel_distance, 55);
  EXPECT_EQ(s.direction, 1);
  EXPECT_EQ(s.profile_type, 1);
  Answer a = Get(*card, FWP_AX_HOME_PARAMS, 3);
  EXPECT_EQ(a.data[2], 30000u);
  EXPECT_EQ(a.data[5], 0x101u);
}

// ---- Group table ----

struct GroupRow {
  // kNone means here what it means in AxisRow. There is no column for gates, which
  // GroupTable.FeatureGates covers, and none for a sub-index, as the group ids are tested with 0.
  std::uint16_t id;
  Expect def_robot;  // GET after initialisation, 0xAE group 0 (the robot group, closed)
  Expect def_plain;  // 0xA7 group 1
  std::uint32_t good = kNone;  // SET on 0xA7 group 1, then GET
  // FWP_GP_SF_ENABLE takes 3 and answers 1, and FWP_GP_2819 takes 1 and still answers 0.
  // FWP_GP_2567 takes 40 but refuses a GET, so its row has no value here.
  std::uint32_t readback = kNone;
  std::uint32_t bad = kNone;
  std::uint32_t bad_code = kNone;
  std::uint32_t set_refusal = kNone;
};

// The robot ids have no accepted value in these rows because the SETs go to a model without a
// robot. Their accepted and refused values are in RobotParametersNeedAnOpenRobotGroup.
const GroupRow kGroupRows[] = {
    {FWP_GP_VEL_LOW, V(2000), V(2000), 5000000, 5000000, 5000001, MVX_ERR_GP_INVALID_START_VEL_PARAM},
    {FWP_GP_VEL_HIGH, V(8000), V(8000), 9, 9, 5000001, MVX_ERR_GP_INVALID_DRIVING_VEL_PARAM},
    {FWP_GP_ACC, V(10000), V(10000), 500000000, 500000000, 500000001, MVX_ERR_GP_INVALID_ACC_PARAM},
    {FWP_GP_DEC, V(10000), V(10000), 11, 11, 500000001, MVX_ERR_GP_INVALID_DEC_PARAM},
    {FWP_GP_JERK, V(0), V(0), 1, 1, 2, MVX_ERR_GP_INVALID_JERK_PARAM},
    {FWP_GP_2310, V(0), V(1), kNone, kNone, kNone, kNone, kNS},
    {FWP_GP_REF_PLANE, V(0), V(0), 2, 2, 3, MVX_ERR_DEV_INVALID_PARAM},
    {FWP_GP_2313, E(kNS), E(kNS), kNone, kNone, kNone, kNone, kNS},
    {FWP_GP_JERK_PERCENT, V(50), V(50), 10, 10, 51, MVX_ERR_GP_INVALID_JERK_PARAM},
    {FWP_GP_2565, V(0), V(0), kNone, kNone, kNone, kNone, kNS},
    {FWP_GP_2567, E(kNS), E(kNS), 40, kNone},
    {FWP_GP_SF_ENABLE, V(0), V(0), 3, 1},
    {FWP_GP_PATH_INDEX_STATUS, V(0), V(0), kNone, kNone, kNone, kNone, kNS},  // slot 0, never written
    {FWP_GP_2819, V(0), V(0), 1, 0},
    {FWP_GP_RB_MODE, E(kNS), E(kNS), kNone, kNone, kNone, kNone, kNS},
    // Robot ids: defaults on the robot model; the plain model has no robot.
    {FWP_GP_HAND_MODE, V(0), E(kNS), kNone, kNone, kNone, kNone, kNS},
    {FWP_GP_LENGTH_ARM1, V(250000), E(kNS), kNone, kNone, kNone, kNone, kNS},
    {FWP_GP_LENGTH_ARM2, V(250000), E(kNS), kNone, kNone, kNone, kNone, kNS},
    {FWP_GP_LENGTH_ARM3, V(100000), E(kNS), kNone, kNone, kNone, kNone, kNS},
    {FWP_GP_CSYS, V(1), E(kNS), kNone, kNone, kNone, kNone, kNS},
    {FWP_GP_JOG_AXIS, V(0), E(kNS), kNone, kNone, kNone, kNone, kNS},
    {FWP_GP_RZ_COUPLING, V(0), E(kNS), kNone, kNone, kNone, kNone, kNS},
    {FWP_GP_RZCF_NUMERATOR, V(1), E(kNS), kNone, kNone, kNone, kNone, kNS},
    {FWP_GP_RZCF_DENOMINATOR, V(1), E(kNS), kNone, kNone, kNone, kNone, kNS},
    {0xBFF, E(kNS), E(kNS), kNone, kNone, kNone, kNone, kNS},
};

TEST(GroupTable, EveryIdDefaultsSetsAndReadsBack) {
  auto robot = RunningCard(kRobot);
  auto plain = RunningCard(kPlain);
  for (const GroupRow& r : kGroupRows) {
    const std::string what = Name(r.id);
    ExpectAnswer(Get(*robot, r.id, 0), r.def_robot, what + " robot default");
    ExpectAnswer(Get(*plain, r.id, 1), r.def_plain, what + " default");
  }
  // The SETs have a loop and cards of their own, so that the defaults are read from cards on which
  // nothing was changed.
  for (const GroupRow& r : kGroupRows) {
    auto card = RunningCard(kPlain);
    const std::string what = Name(r.id);
    if (r.good == kNone) {
      EXPECT_EQ(Set(*card, r.id, 1, 1), r.set_refusal) << what;
      continue;
    }
    if (r.bad != kNone) {
      const Answer before = Get(*card, r.id, 1);
      EXPECT_EQ(Set(*card, r.id, 1, r.bad), r.bad_code) << what;
      // The refused value must not have replaced the stored one, which is still the default at
      // this point.
      EXPECT_EQ(Get(*card, r.id, 1).data[0], before.data[0]) << what;
    }
    EXPECT_EQ(Set(*card, r.id, 1, r.good), MVX_SUCCESS) << what;
    if (r.readback != kNone) {
      const Answer a = Get(*card, r.id, 1);
      EXPECT_EQ(a.result, MVX_SUCCESS) << what;
      EXPECT_EQ(a.data[0], r.readback) << what;
    }
  }
}

TEST(GroupTable, FeatureGates) {
  // 0xA9 has neither the path kind 2 (0x800) nor the look-ahead (0x1000).
  auto bare = RunningCard(kBare);
  // The same id takes 40 on model 0xA7. Here the feature is missing, and the answer is the "not
  // served" code, where the axis commands above answer kNF.
  EXPECT_EQ(Set(*bare, FWP_GP_2567, 0, 4), kNS);
  EXPECT_EQ(Set(*bare, FWP_GP_SF_ENABLE, 0, 1), kNS);
  auto plain = RunningCard(kPlain);
  EXPECT_EQ(Set(*plain, FWP_GP_HAND_MODE, 0, 0), kNS);
}

struct RobotCase {
  std::uint16_t id;
  std::uint32_t good, readback;
  // FWP_GP_LENGTH_ARM3 has no refused value in the table, so its row has kNone in both fields and
  // that step is skipped.
  std::uint32_t bad, bad_code;
};

TEST(GroupTable, RobotParametersNeedAnOpenRobotGroup) {
  const RobotCase cases[] = {
      {FWP_GP_LENGTH_ARM1, 300000, 300000, 0, MVX_ERR_RB_ARM_LENGTH_INVALID},
      {FWP_GP_LENGTH_ARM2, 200000, 200000, 0, MVX_ERR_RB_ARM_LENGTH_INVALID},
      {FWP_GP_LENGTH_ARM3, 5, 5, kNone, kNone},
      {FWP_GP_CSYS, 0, 0, 2, MVX_ERR_RB_COORDINATE_SYSTEM_INVALID},
      {FWP_GP_JOG_AXIS, 3, 3, 4, MVX_ERR_RB_AXIS_COORDINATE_SYSTEM_INVALID},
      {FWP_GP_RZ_COUPLING, 1, 1, 2, MVX_ERR_RB_AXIS_COORDINATE_SYSTEM_INVALID},
      {FWP_GP_RZCF_NUMERATOR, 3, 3, 0, MVX_ERR_DEV_INVALID_PARAM},
      {FWP_GP_RZCF_DENOMINATOR, 4, 4, 0, MVX_ERR_DEV_INVALID_PARAM},
      {FWP_GP_HAND_MODE, 1, 1, 2, MVX_ERR_RB_HAND_DIR_INVALID},
  };
  for (const RobotCase& rc : cases) {
    // The loop changes the group state by hand, so each case starts from a new card whose robot
    // group is closed.
    auto card = RunningCard(kRobot);
    const std::string what = Name(rc.id);
    // Closed (the published group state is 0).
    const std::uint32_t closed = Set(*card, rc.id, 0, rc.good);
    // The value sent is one that the open group accepts below, so only the state can cause the
    // refusal. The hand mode answers with its own code instead of the state code.
    EXPECT_EQ(closed, rc.id == FWP_GP_HAND_MODE ? MVX_ERR_RB_HAND_DIR_INVALID : MVX_ERR_RB_STATE_INVALID) << what;
    // Open: the robot group shows its ready state.
    card->fw->Shadow().group_status[0].state = MVX_GP_STATE_READY;
    // The state is written into the shadow directly instead of opening the group, and no Tick runs
    // before the commands below.
    if (rc.bad != kNone) {
      EXPECT_EQ(Set(*card, rc.id, 0, rc.bad), rc.bad_code) << what;
    }
    EXPECT_EQ(Set(*card, rc.id, 0, rc.good), MVX_SUCCESS) << what;
    EXPECT_EQ(Get(*card, rc.id, 0).data[0], rc.readback) << what;
    // In error stop the coordinate system and jog axis are refused.
    card->fw->Shadow().group_status[0].state = MVX_GP_STATE_ERROR_STOP;
    // Only these two ids are checked in error stop; the test says nothing of the others. The value
    // was accepted a moment ago in the ready state, so the refusal comes from the state.
    if (rc.id == FWP_GP_CSYS || rc.id == FWP_GP_JOG_AXIS) {
      EXPECT_EQ(Set(*card, rc.id, 0, rc.good), MVX_ERR_RB_STATE_INVALID) << what;
    }
  }
}

TEST(GroupTable, RobotDerivedValues) {
  auto card = RunningCard(kRobot);
  const RobotParams& r = card->fw->Params().robot;
  // The products of the arm lengths are kept ready and must exist right after initialisation,
  // before any length is set: 250000 squared is 6.25e10, and the inverse below is 1 / 1.25e11 =
  // 8e-12.
  EXPECT_DOUBLE_EQ(r.arm_square[0], 250000.0 * 250000.0);
  EXPECT_DOUBLE_EQ(r.inv_two_arm12, 1.0 / (2.0 * 250000.0 * 250000.0));
  EXPECT_DOUBLE_EQ(r.rz_factor, 1000.0);
  card->fw->Shadow().group_status[0].state = MVX_GP_STATE_READY;
  ASSERT_EQ(Set(*card, FWP_GP_RZCF_NUMERATOR, 0, 3), MVX_SUCCESS);
  ASSERT_EQ(Set(*card, FWP_GP_RZCF_DENOMINATOR, 0, 4), MVX_SUCCESS);
  // The coupling ratio scales the factor: 1000 * 3 / 4 = 750, against 1000 * 1 / 1 after
  // initialisation.
  EXPECT_DOUBLE_EQ(r.rz_factor, 750.0);
  // The hand mode must match the pose: J2 (axis 1) positive is hand 0.
  card->fw->Shadow().axis_status[1].command_position = 5000;
  // With J2 at 5000 only hand 0 fits, so 1 is refused and 0 accepted; at -5000, hand 1 is
  // accepted. The position is read when the command runs, so it has to be in place before the SET.
  EXPECT_EQ(Set(*card, FWP_GP_HAND_MODE, 0, 1), MVX_ERR_RB_HAND_DIR_INVALID);
  EXPECT_EQ(Set(*card, FWP_GP_HAND_MODE, 0, 0), MVX_SUCCESS);
  card->fw->Shadow().axis_status[1].command_position = -5000;
  EXPECT_EQ(Set(*card, FWP_GP_HAND_MODE, 0, 1), MVX_SUCCESS);
}

TEST(GroupTable, MemberCountAndInStopFlag) {
  auto card = RunningCard(kPlain);
  GroupStatusBlock& gs = card->fw->Shadow().group_status[1];
  // Axis number 0 counts as a member, so an empty place in the list cannot be told by a 0: with
  // axes 0 and 2 entered the count is 2.
  gs.members[0] = 0;
  gs.members[1] = 2;
  EXPECT_EQ(Get(*card, FWP_GP_2565, 1).data[0], 2u);
  // The flag is raised here directly in the parameters. A SET of 0 clears it, while a SET of 1
  // does not raise it, as the table row for this id shows.
  card->fw->Params().group[1].in_stop_flag = 1;
  EXPECT_EQ(Get(*card, FWP_GP_2819, 1).data[0], 1u);
  ASSERT_EQ(Set(*card, FWP_GP_2819, 1, 0), MVX_SUCCESS);
  EXPECT_EQ(Get(*card, FWP_GP_2819, 1).data[0], 0u);
}

// ---- Device table ----

struct DeviceRow {
  std::uint16_t id;
  Expect get;             // on 0xA7
  std::uint32_t set;      // SET of 0 on 0xA7
};

const DeviceRow kDeviceRows[] = {
    {FWP_DEV_MOTION_FEATURE_FLAGS, V(0x090F3D07), kRO},
    {FWP_DEV_AXIS_COUNT, V(4), kRO},
    {FWP_DEV_IO_FEATURE_FLAGS, V(0x1B87), kRO},
    {FWP_DEV_4, V(0x7FFFFFFF), kRO},
    {FWP_DEV_5, V(0xF), kRO},
    {FWP_DEV_6, V(0xB), kRO},
    {FWP_DEV_7, V(4), kRO},
    {FWP_DEV_8, V(2000), kRO},
    {FWP_DEV_9, V(0x80), kRO},
    {FWP_DEV_10, V(0x10050000), kRO},
    {FWP_DEV_EMG_FEATURE_FLAGS, V(3), kRO},
    {FWP_DEV_50, V(0), kRO},
    {FWP_DEV_51, V(0), kRO},
    {FWP_DEV_52, V(0), kRO},
    {53, E(kNS), kNS},
    {FWP_DEV_54, V(0), kRO},
    {FWP_DEV_55, V(0), kRO},
    {FWP_DEV_56, V(0), kRO},
    {FWP_DEV_FW_VERSION, V(4101), kRO},
    {FWP_DEV_530, V(0), kNS},
    {FWP_DEV_EMG_LOGIC, V(0), MVX_SUCCESS},
    {FWP_DEV_EMG_FILTER_TIME, V(0), MVX_SUCCESS},
    {FWP_DEV_563, V(17), MVX_SUCCESS},
    {FWP_DEV_564, V(1), MVX_SUCCESS},
    {FWP_DEV_565, E(kNS), MVX_SUCCESS},
    {FWP_CAM_POINT, E(kNS), MVX_SUCCESS},
    {FWP_CAM_CONFIG, E(kNS), MVX_SUCCESS},
    {FWP_CAM_TABLE_INIT, E(kNS), MVX_ERR_DEV_INVALID_TABLE_SIZE},
    {FWP_EVENT_ENABLE, E(kNS), MVX_SUCCESS},
    {FWP_EEPROM_WRITE, E(kNS), MVX_SUCCESS},
    {FWP_EEPROM_READ, V(0), kRO},
    {FWP_DEV_785, V(0), kNS},
    {FWP_DEV_VERSION_219, E(kNS), kNS},
    {FWP_DEV_MULTI_CMP_AXIS_ENABLE, E(kNS), kNS},
    {FWP_DEV_MULTI_TRIG_PULSE_MODE, E(kNS), kNS},
    {FWP_DEV_774, E(kNS), kNS},
    {0x3FF, E(kNS), kNS},
};

TEST(DeviceTable, EveryId) {
  for (const DeviceRow& r : kDeviceRows) {
    // The GET comes before the SET, and both on a new card, so it sees the value that start-up
    // left and not one changed by an earlier row.
    auto card = RunningCard(kPlain);
    ExpectAnswer(Get(*card, r.id), r.get, Name(r.id));
    // One word of 0 is a valid value for the settings. FWP_CAM_TABLE_INIT refuses it because a
    // table of no points is not allowed.
    EXPECT_EQ(Set(*card, r.id, 0, 0), r.set) << Name(r.id);
  }
}

TEST(DeviceTable, ModelWordsOfEveryModel) {
  // The expected numbers come from the profiles themselves, so this test shows that each word
  // reaches its id on every listed model. The numbers as such are fixed for model 0xA7 in
  // kDeviceRows.
  for (const ModelProfile& m : ModelProfiles()) {
    auto card = RunningCard(m.board_type);
    EXPECT_EQ(Get(*card, FWP_DEV_AXIS_COUNT).data[0], m.axis_count);
    EXPECT_EQ(Get(*card, FWP_DEV_MOTION_FEATURE_FLAGS).data[0], m.motion_features());
    EXPECT_EQ(Get(*card, FWP_DEV_50).data[0], m.extra);
    EXPECT_EQ(Get(*card, FWP_AX_FEATURE_MAX_VEL, 0).data[0], m.axis_features[kAxFeatMaxVel]);
  }
}

TEST(DeviceTable, EmergencyLogicAndFilterTime) {
  auto card = RunningCard(kPlain);
  EXPECT_EQ(Set(*card, FWP_DEV_EMG_LOGIC, 0, 2), kBV);
  ASSERT_EQ(Set(*card, FWP_DEV_EMG_LOGIC, 0, 1), MVX_SUCCESS);
  EXPECT_EQ(Get(*card, FWP_DEV_EMG_LOGIC).data[0], 1u);
  // The emergency input belongs to the whole card, but its logic bit is looked up in the register
  // of axis 0.
  EXPECT_TRUE(card->fw->Registers().AxisBits(0, reg::kLogicBits, 0x800));
  ASSERT_EQ(Set(*card, FWP_DEV_EMG_FILTER_TIME, 0, 3), MVX_SUCCESS);
  EXPECT_EQ(Get(*card, FWP_DEV_EMG_FILTER_TIME).data[0], 3u);
  EXPECT_EQ(Set(*card, FWP_DEV_EMG_FILTER_TIME, 0, 4), kBV);
  // The refused 4 leaves the 3 set before it in place.
  EXPECT_EQ(Get(*card, FWP_DEV_EMG_FILTER_TIME).data[0], 3u);
}

TEST(DeviceTable, EventEnableByte) {
  auto card = RunningCard(kPlain);
  ASSERT_EQ(Set(*card, FWP_EVENT_ENABLE, 0, 0x301), MVX_SUCCESS);
  // Only the low byte counts: 0x301 stores 1, and 0x100 below stores 0 although the word itself is
  // not zero.
  EXPECT_EQ(card->fw->Shadow().event_enable, 1);
  card->fw->Tick();
  // The SET changes the shadow; the byte is checked in shared memory only after the Tick that
  // follows.
  EXPECT_EQ(SharedField(card->shared->event_enable), 1);
  ASSERT_EQ(Set(*card, FWP_EVENT_ENABLE, 0, 0x100), MVX_SUCCESS);
  EXPECT_EQ(card->fw->Shadow().event_enable, 0);
}

TEST(DeviceTable, SwitchingReportingOnDropsTheEventsRaisedWhileItWasOff) {
  auto card = RunningCard(kPlain);
  // A move's end while no one listens: the words stay in the card memory.
  card->fw->RaiseAxisEvent(1, 0x01);
  card->fw->RaiseGroupEvent(0, 0x01);
  card->fw->Tick();
  // The two asserts make sure that the events are really there, still untaken, before reporting is
  // switched on. Without them the zeros below could also mean that nothing had been raised.
  ASSERT_EQ(AtomicLoad(card->shared->axis_events[1]), 0x01u);
  ASSERT_EQ(AtomicLoad(card->shared->group_events[0]), 0x01u);
  ASSERT_EQ(Set(*card, FWP_EVENT_ENABLE, 0, 1), MVX_SUCCESS);
  EXPECT_EQ(AtomicLoad(card->shared->axis_events[1]), 0u);
  EXPECT_EQ(AtomicLoad(card->shared->group_events[0]), 0u);
  // Raised while reporting is on, a word is kept for the host to take, and
  // setting the byte again does not drop it.
  card->fw->RaiseGroupEvent(0, 0x01);
  // The byte is already 1, so this is no change from off to on. Only that change clears the event
  // words; otherwise a host that repeats the command would lose events it has not yet taken.
  ASSERT_EQ(Set(*card, FWP_EVENT_ENABLE, 0, 1), MVX_SUCCESS);
  EXPECT_EQ(AtomicLoad(card->shared->group_events[0]), 0x01u);
}

TEST(Eeprom, RecordsRoundTripAndCountWrongKeys) {
  auto card = RunningCard(kPlain);
  ASSERT_EQ(Sys(*card, FWP_EEPROM_WRITE, 5, true, 0, {0xAB, 0xCD, 111, 222}).result, MVX_SUCCESS);
  Answer a = Sys(*card, FWP_EEPROM_READ, 5, false, 0, {0xAB, 0xCD}, 2);
  ASSERT_EQ(a.result, MVX_SUCCESS);
  // The index picks the record. A write carries two key words and then two data words; a read
  // sends the two key words in the data area and finds the record's data, 111 and 222, in their
  // place.
  EXPECT_EQ(a.data[0], 111u);
  EXPECT_EQ(a.data[1], 222u);

  // Wrong keys: three "invalid", then the read limit, and no data.
  for (int i = 0; i < 3; ++i) {
    // Only the second key word is wrong, so both words must match.
    a = Sys(*card, FWP_EEPROM_READ, 5, false, 0, {0xAB, 0xCE}, 2);
    EXPECT_EQ(a.result, MVX_ERR_DEV_INVALID_PARAM);
    EXPECT_EQ(a.data[0], 0xABu);  // the data area is left as the host wrote it
  }
  // The fourth wrong key in a row changes the answer from "invalid" to the read limit, and later
  // ones keep it.
  EXPECT_EQ(Sys(*card, FWP_EEPROM_READ, 5, false, 0, {1, 2}, 2).result, MVX_ERR_DEV_PRIVATE_DATA_READ_LIMIT);
  EXPECT_EQ(Sys(*card, FWP_EEPROM_READ, 5, false, 0, {1, 2}, 2).result, MVX_ERR_DEV_PRIVATE_DATA_READ_LIMIT);
  // A write resets the counter.
  ASSERT_EQ(Sys(*card, FWP_EEPROM_WRITE, 5, true, 0, {0xAB, 0xCD, 1, 2}).result, MVX_SUCCESS);
  // The answer is "invalid" again and not the limit, which shows that counting has started anew.
  EXPECT_EQ(Sys(*card, FWP_EEPROM_READ, 5, false, 0, {0, 0}, 2).result, MVX_ERR_DEV_INVALID_PARAM);
  // Records 0 to 7 only.
  EXPECT_EQ(Sys(*card, FWP_EEPROM_WRITE, 8, true, 0, {1, 2, 3, 4}).result, MVX_ERR_DEV_INVALID_PRIVATE_ID);
  EXPECT_EQ(Sys(*card, FWP_EEPROM_READ, 8, false, 0, {1, 2}, 2).result, MVX_ERR_DEV_INVALID_PRIVATE_ID);
  // The read id takes no SET; records are written through FWP_EEPROM_WRITE alone.
  EXPECT_EQ(Set(*card, FWP_EEPROM_READ, 0, 0), kRO);
}

// The key proves the right to a record for a write too: a keyed record is
// replaced only with its key, and a wrong key counts as a wrong read does.
TEST(Eeprom, AWriteToAKeyedRecordMustCarryItsKey) {
  auto card = RunningCard(kPlain);
  // A record never written takes the key given.
  ASSERT_EQ(Sys(*card, FWP_EEPROM_WRITE, 2, true, 0, {0x11, 0x22, 5, 6}).result, MVX_SUCCESS);
  // Three wrong writes are answered "invalid" and the fourth, below, with the limit, the same
  // steps as for wrong reads.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Sys(*card, FWP_EEPROM_WRITE, 2, true, 0, {0x11, 0x23, 7, 8}).result, MVX_ERR_DEV_INVALID_PARAM);
  EXPECT_EQ(Sys(*card, FWP_EEPROM_WRITE, 2, true, 0, {0, 0, 7, 8}).result, MVX_ERR_DEV_PRIVATE_DATA_READ_LIMIT);
  // Nothing was replaced, and reads share the count.
  EXPECT_EQ(card->fw->Params().eeprom.record(2).failures, 4u);
  // This read is the fifth wrong try after four writes. Had reads a count of their own, it would
  // be the first and would answer "invalid".
  EXPECT_EQ(Sys(*card, FWP_EEPROM_READ, 2, false, 0, {0x11, 0x23}, 2).result, MVX_ERR_DEV_PRIVATE_DATA_READ_LIMIT);
  // The right key opens the record even with the count above the limit, and the data is still the
  // 5 and 6 of the first write.
  Answer a = Sys(*card, FWP_EEPROM_READ, 2, false, 0, {0x11, 0x22}, 2);
  ASSERT_EQ(a.result, MVX_SUCCESS);
  EXPECT_EQ(a.data[0], 5u);
  EXPECT_EQ(a.data[1], 6u);
  // With its key a write replaces data and key, and clears the count.
  ASSERT_EQ(Sys(*card, FWP_EEPROM_WRITE, 2, true, 0, {0x11, 0x23, 0, 0}).result, MVX_ERR_DEV_INVALID_PARAM);
  // The wrong write just before was answered "invalid" and not with the limit, because the read
  // with the right key had already cleared the count. It counts as one failure, which this write
  // clears.
  ASSERT_EQ(Sys(*card, FWP_EEPROM_WRITE, 2, true, 0, {0x11, 0x22, 9, 10}).result, MVX_SUCCESS);
  EXPECT_EQ(card->fw->Params().eeprom.record(2).failures, 0u);
  // A key of zero leaves the record open to any writer (the reset state).
  ASSERT_EQ(Sys(*card, FWP_EEPROM_WRITE, 3, true, 0, {0, 0, 1, 2}).result, MVX_SUCCESS);
  EXPECT_EQ(Sys(*card, FWP_EEPROM_WRITE, 3, true, 0, {0, 7, 3, 4}).result, MVX_SUCCESS);
  // The write before stored the key {0, 7}, so the record is keyed from then on and {0, 8} is
  // refused. A key with a single nonzero word is enough.
  EXPECT_EQ(Sys(*card, FWP_EEPROM_WRITE, 3, true, 0, {0, 8, 3, 4}).result, MVX_ERR_DEV_INVALID_PARAM);
}

TEST(Eeprom, ClearedByTheFirmwareReset) {
  auto card = RunningCard(kPlain);
  ASSERT_EQ(Sys(*card, FWP_EEPROM_WRITE, 0, true, 0, {7, 8, 9, 10}).result, MVX_SUCCESS);
  // A restart is Start() followed by the same StartUp and Tick with which RunningCard brings up a
  // new card.
  card->fw->Start();
  card->StartUp();
  card->fw->Tick();
  Answer a = Sys(*card, FWP_EEPROM_READ, 0, false, 0, {0, 0}, 2);
  // The reset takes the key away with the data. The record was written under the key 7, 8, and had
  // that survived, this read would be refused.
  ASSERT_EQ(a.result, MVX_SUCCESS);
  EXPECT_EQ(a.data[0], 0u);
  EXPECT_EQ(a.data[1], 0u);
}

TEST(CamTables, PointsConfigAndInitRoundTrip) {
  auto card = RunningCard(kPlain);
  ASSERT_EQ(Sys(*card, FWP_CAM_TABLE_INIT, 1, true, 0, {360000, 0x00050003}).result, MVX_SUCCESS);
  ASSERT_EQ(Sys(*card, FWP_CAM_CONFIG, 1, true, 0, {0, 0x01010000, 0x1}).result, MVX_SUCCESS);
  // A point is nine doubles, 72 bytes, which fill 18 words.
  std::vector<std::uint32_t> point(18);
  for (int k = 0; k < 3; ++k) {
    double coeff[9];
    // Each coefficient gets a value of its own, so a mixed-up point or place would show:
    // coefficient 8 of point 2 is 20 + 8 + 0.5 = 28.5. Halves are exact in a double.
    for (int i = 0; i < 9; ++i) coeff[i] = k * 10.0 + i + 0.5;
    std::memcpy(point.data(), coeff, sizeof coeff);
    ASSERT_EQ(Sys(*card, FWP_CAM_POINT, 1, true, k, point).result, MVX_SUCCESS);
    // The sub-index is the point's number. The table counts as loaded only once point 2 is stored,
    // the last of the three that the init announced.
    EXPECT_EQ(card->fw->Params().cam.table(1).info.loaded, k == 2 ? 1 : 0);
  }
  const CamTable& t = card->fw->Params().cam.table(1);
  EXPECT_EQ(t.info.length, 360000);
  // The count comes from the low half of the init's second word, 0x0003.
  EXPECT_EQ(t.info.point_count, 3);
  EXPECT_EQ(t.info.periodic, 1);
  EXPECT_EQ(t.info.absolute_master, 1);
  EXPECT_EQ(t.info.absolute_slave, 1);
  EXPECT_DOUBLE_EQ(t.points[2].coeff[8], 28.5);
  EXPECT_DOUBLE_EQ(t.points[0].coeff[0], 0.5);
}

TEST(CamTables, Refusals) {
  auto card = RunningCard(kPlain);
  std::vector<std::uint32_t> point(18, 0);
  EXPECT_EQ(Sys(*card, FWP_CAM_POINT, 3, true, 0, point).result, MVX_ERR_DEV_INVALID_TABLE_ID);
  EXPECT_EQ(Sys(*card, FWP_CAM_CONFIG, 3, true, 0, {0, 0, 0}).result, MVX_ERR_DEV_INVALID_TABLE_ID);
  EXPECT_EQ(Sys(*card, FWP_CAM_TABLE_INIT, 255, true, 0, {0, 2}).result, MVX_ERR_DEV_INVALID_TABLE_ID);
  // A point the table cannot hold writes nothing.
  EXPECT_EQ(Sys(*card, FWP_CAM_POINT, 0, true, 766, point).result, MVX_ERR_DEV_DATA_INDEX_EXCEEDED_BUFFER_SIZE);
  // A table holds 766 points, numbered 0 to 765, so 765 is the last that can be written and 766 is
  // refused. The counts below follow the same limit: 766 is accepted and 767 is not.
  EXPECT_EQ(Sys(*card, FWP_CAM_POINT, 0, true, 765, point).result, MVX_SUCCESS);
  // Point counts of none or more than a table holds.
  EXPECT_EQ(Sys(*card, FWP_CAM_TABLE_INIT, 0, true, 0, {0, 0}).result, MVX_ERR_DEV_INVALID_TABLE_SIZE);
  EXPECT_EQ(Sys(*card, FWP_CAM_TABLE_INIT, 0, true, 0, {0, 767}).result, MVX_ERR_DEV_INVALID_TABLE_SIZE);
  EXPECT_EQ(Sys(*card, FWP_CAM_TABLE_INIT, 0, true, 0, {0, 766}).result, MVX_SUCCESS);
  // A table in use takes no writes.
  card->fw->Params().cam.AddUse(0);
  // The refusal depends on the use entered with AddUse(0). Each AddUse needs its ReleaseUse, after
  // which the same write is accepted again.
  EXPECT_EQ(Sys(*card, FWP_CAM_POINT, 0, true, 0, point).result, MVX_ERR_DEV_CAM_TABLE_IN_USE);
  EXPECT_EQ(Sys(*card, FWP_CAM_CONFIG, 0, true, 0, {0, 0, 0}).result, MVX_ERR_DEV_CAM_TABLE_IN_USE);
  card->fw->Params().cam.ReleaseUse(0);
  EXPECT_EQ(Sys(*card, FWP_CAM_POINT, 0, true, 0, point).result, MVX_SUCCESS);
  // A model without the CAM feature.
  auto full = RunningCard(kFull);
  // The table number, point and count would all be accepted on model 0xA7, so the missing feature
  // is the only reason for the refusal.
  EXPECT_EQ(Sys(*full, FWP_CAM_POINT, 0, true, 0, point).result, kNF);
  EXPECT_EQ(Sys(*full, FWP_CAM_TABLE_INIT, 0, true, 0, {0, 3}).result, kNF);
}

// ---- The processor ----

TEST(SystemCommands, WordCountAboveTheBlockTakesThirtyTwoWords) {
  auto card = RunningCard(kPlain);
  // Forty asked for: 32 data words are taken, nothing beyond the block read.
  std::vector<std::uint32_t> block = {0xA, 0xB, 0xC, 0xD, 1000, 0x0101};
  Answer a = Sys(*card, FWP_AX_HOME_PARAMS, 0, true, 0, block, 40);
  EXPECT_EQ(a.result, MVX_SUCCESS);
  // The claimed 40 is cut to the size of the block before the command runs, and the firmware's own
  // copy shows the number it worked with.
  EXPECT_EQ(card->fw->Shadow().system_command.word_count, 32u);
  // The command still works with the words that were given: 1000, the fifth word, is the distance.
  EXPECT_EQ(card->fw->Params().axis[0].home_params.decel_distance, 1000);
  // A GET asking for 40 answers its one word and writes nothing beyond.
  a = Sys(*card, FWP_AX_VEL_LOW, 0, false, 0, {}, 40);
  EXPECT_EQ(a.result, MVX_SUCCESS);
  EXPECT_EQ(a.data[0], 2000u);
  // Equal counters mean that no command is left open, so the large count has not upset the
  // handshake.
  EXPECT_EQ(SharedField(card->shared->system_handshake.host), SharedField(card->shared->system_handshake.ack));
}

TEST(SystemCommands, RefusedGetAnswersNoData) {
  auto card = RunningCard(kPlain);
  // Puts a known word into the data area of a GET. Index 7 is beyond the four axes, so the word
  // must come back as it was sent.
  Answer a = Sys(*card, FWP_AX_VEL_LOW, 7, false, 0, {0x5555}, 1);
  EXPECT_EQ(a.result, MVX_ERR_AX_INVALID_PHYSICAL_AXIS);
  EXPECT_EQ(a.data[0], 0x5555u);
}

TEST(SystemCommands, ClassesWithoutATableAnswerNotServed) {
  auto card = RunningCard(kPlain);
  ASSERT_EQ(Get(*card, FWP_DEV_FW_VERSION).result, MVX_SUCCESS);
  // The previous command's result is not carried over.
  EXPECT_EQ(Get(*card, 0xC01).result, kNS);
  // The SET form of a class without a table is refused with the same code as the GET.
  EXPECT_EQ(Set(*card, 0xF00, 0, 1), kNS);
}

TEST(SystemCommands, IdleHandshakeDoesNothing) {
  auto card = RunningCard(kPlain);
  // A result no command has given marks the block. Nothing is posted, so the processor must leave
  // it alone; a changed word would mean that it had run an old command again.
  SetSharedField(card->shared->system_command.result, 0x1234u);
  card->fw->ProcessSystemCommand();
  EXPECT_EQ(SharedField(card->shared->system_command.result), 0x1234u);
  EXPECT_EQ(HandshakeState(card->shared->system_handshake), 0u);
}

TEST(SystemCommands, ParametersAreBackAtTheirDefaultsAfterARestart) {
  auto card = RunningCard(kPlain);
  ASSERT_EQ(Set(*card, FWP_AX_VEL_LOW, 0, 777), MVX_SUCCESS);
  card->fw->Start();
  card->StartUp();
  card->fw->Tick();
  // The 777 set before the restart is gone and the initialisation has written its default, 2000,
  // anew.
  EXPECT_EQ(Get(*card, FWP_AX_VEL_LOW, 0).data[0], 2000u);
}

}  // namespace
