// Axis properties, the mailbox, motion events and the firmware's last error
// the way an application meets them: every call through libKRVMOT.so,
// which loads libKrvTessa.so, which talks to a KrvSimtrakSvc that the
// service manager runs in a fresh root. Two client processes of their own
// wait on the same card's events.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "simcard/protocol/fw_params.h"
#include "tests/e2e/client_process.h"
#include "tests/e2e/service_root.h"
#include "tests/e2e/service_support.h"
#include "tests/support/card_open.h"

namespace {

constexpr std::uint32_t kCard = 0xAA000000;  // eight axes, four groups
const char kService[] = "KrvTessaSvcVRN9681M(0)";
constexpr std::uint16_t kAxis = 1;

// ---- the application's side

class AxisPropsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(card_.running());
    ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &dev_), MVX_SUCCESS);
    ASSERT_EQ(Mvx_AxOpen(dev_, kAxis, &ax_), MVX_SUCCESS);
    // 1000 pulses per 4 units: a factor of 250 that every scaled row shows.
    ASSERT_EQ(Mvx_SetU32Property(ax_, MVX_PROP_AX_PLS_PER_UNIT, 1000), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetU32Property(ax_, MVX_PROP_AX_PPU_DENOMINATOR, 4), MVX_SUCCESS);
    double position = 0;
    ASSERT_EQ(Mvx_AxGetCmdPosition(ax_, &position), MVX_SUCCESS);  // the handle takes the factor
  }
  void TearDown() override {
    if (ax_ != nullptr) Mvx_AxClose(&ax_);
    if (dev_ != nullptr) Mvx_DevClose(&dev_);
  }
  std::uint16_t State(MvxHandle ax) {
    std::uint16_t s = 0xFFFF;
    Mvx_AxGetState(ax, &s);
    return s;
  }
  // A firmware parameter of the axis, read the way any application can.
  std::uint32_t Param(std::uint16_t id) {
    std::uint32_t w = 0xDEADBEEF;
    EXPECT_EQ(Mvx_DevReadMailBox(ax_, id, 0, 1, &w), MVX_SUCCESS) << id;
    return w;
  }

  svctest::ServiceRoot root_;  // before the card, which works under it
  svctest::RunningCard card_{"VRN-9681", 0, kCard, kService};
  MvxHandle dev_ = nullptr;
  MvxHandle ax_ = nullptr;
};

// One row per axis property id: the value set, the answer, and the value
// then read back.
enum Kind { kF64, kU32, kI32, kRO };
struct Row {
  std::uint32_t id;
  Kind kind;
  double set;
  double get;  // what both getters answer afterwards
  MvxErrorCode answer = MVX_SUCCESS;
};

// The model words, read only: the property is the firmware's feature word.
struct FeatureRow {
  std::uint32_t id;
  std::uint16_t param;
  bool f64;
};

std::vector<FeatureRow> FeatureRows() {
  std::vector<FeatureRow> rows;
  for (std::uint32_t id = 301; id <= 339; ++id) {
    std::uint16_t param = 0;
    if (id <= 313) param = static_cast<std::uint16_t>(id + 724);
    else if (id >= 316 && id <= 322) param = static_cast<std::uint16_t>(id + 724);
    else if (id >= 324 && id <= 334) param = static_cast<std::uint16_t>(id + 723);
    else if (id >= 336) param = static_cast<std::uint16_t>(id + 722);
    if (param != 0) rows.push_back({id, param, id >= 302 && id <= 305});
  }
  return rows;
}

const Row kRows[] = {
    // The service's per-axis values, in user units (x 250 on the card).
    {401, kF64, 4.0, 4.0},
    {402, kF64, 40.0, 40.0},
    {403, kF64, 400.0, 400.0},
    {404, kF64, 400.0, 400.0},
    {405, kF64, 1.0, 1.0},
    {408, kF64, 8.0, 8.0},
    {415, kF64, 2.0, 2.0},
    {416, kF64, 20.0, 20.0},
    {417, kF64, 200.0, 200.0},
    {418, kF64, 200.0, 200.0},
    {419, kF64, 1.0, 1.0},
    {443, kF64, 30.0, 30.0},
    {444, kF64, 40.0, 40.0},
    {551, kU32, 1000, 1000},
    {657, kU32, 4, 4},
    {553, kF64, 4000.0, 4000.0},
    {554, kF64, 100000.0, 100000.0},
    {555, kF64, 100000.0, 100000.0},
    {694, kF64, 400.0, 400.0},
    {695, kF64, 2.0, 2.0},
    {696, kF64, 20.0, 20.0},
    {697, kF64, 200.0, 200.0},
    {698, kF64, 200.0, 200.0},
    {699, kF64, 0.0, 0.0},
    {727, kF64, 25.0, 25.0},
    // Firmware parameters of the axis.
    {406, kU32, 2, 2},
    {407, kU32, 1, 2},  // taken; the firmware always answers its one mode
    {557, kU32, 1, 1},
    {558, kU32, 1, 1},
    {560, kU32, 4, 4},
    {561, kU32, 1, 1},
    {562, kU32, 1, 1},
    {563, kU32, 0, 0},
    {564, kU32, 1, 1},
    {565, kU32, 0, 0},
    {566, kU32, 0, 0},
    {569, kU32, 1, 1},
    {574, kU32, 0, 0},
    {575, kU32, 1, 1},
    {576, kU32, 1, 1},
    {577, kU32, 1, 1},
    {578, kU32, 1, 1},
    {579, kU32, 0, 0},
    {580, kU32, 0, 0},
    {581, kI32, -5000, -5000},
    {582, kI32, 7000, 7000},
    {589, kU32, 1, 1},
    {591, kU32, 1, 1},
    {593, kU32, 1, 1},
    {594, kU32, 20, 20},
    {601, kU32, 1, 1},
    {602, kU32, 0, 0},
    {603, kU32, 1, 1},
    {604, kU32, 1, 1},
    {605, kU32, 1, 1},
    {606, kU32, 0, 0},
    {607, kU32, 5, 5},
    {608, kU32, 1, 1},
    {610, kU32, 1, 1},
    {611, kU32, 0, 0},
    {613, kU32, 500, 500},
    {617, kU32, 1, 1},
    {618, kU32, 300, 300},
    {622, kU32, 1, 1},
    {623, kI32, -100, -100},
    {624, kI32, 900, 900},
    {627, kU32, 1, 1},
    {628, kU32, 0, 0},
    {629, kU32, 4000, 4000},
    {630, kU32, 2000, 2000},
    {631, kU32, 1, 1},
    {632, kU32, 2, 2},
    {633, kU32, 0x100, 0x100},
    {634, kU32, 0, 0},
    {635, kU32, 1, 1}, {636, kU32, 0, 0}, {637, kU32, 1, 1},
    {638, kU32, 1, 1}, {639, kU32, 0, 0}, {640, kU32, 1, 1},
    {641, kU32, 1, 1}, {642, kU32, 0, 0}, {643, kU32, 1, 1},
    {644, kU32, 1, 1}, {645, kU32, 0, 0}, {646, kU32, 1, 1},
    {647, kU32, 1, 1},
    {648, kU32, 500, 500},
    {649, kU32, 64, 64},
    {650, kU32, 1, 1},
    {651, kU32, 3, 3},
    {652, kU32, 2, 2},
    {653, kF64, -2.0, -2.0},
    {654, kF64, 4.0, 4.0},
    {658, kF64, 2.0, 2.0},
    {666, kU32, 1, 1},
    {667, kU32, 300, 300},
    {668, kU32, 1, 1},
    {669, kU32, 301, 301},
    {670, kU32, 3, 3},
    {671, kU32, 1, 1},
    {672, kU32, 302, 302},
    {673, kU32, 1, 1},
    {674, kU32, 303, 303},
    {675, kU32, 1, 1}, {676, kU32, 2, 2}, {677, kU32, 3, 3}, {678, kU32, 1, 1},
    {679, kU32, 2, 2}, {680, kU32, 3, 3}, {681, kU32, 1, 1}, {682, kU32, 2, 2},
    {683, kF64, 2.5, 2.0},  // sent truncated
    {684, kU32, 77, 77},
    {685, kU32, 88, 88},
    {686, kU32, 99, 99},
    {687, kU32, 12, 12},
    {692, kU32, 250, 250},
    {693, kU32, 1, 1},
    {700, kF64, 4.0, 4.0},
    {704, kU32, 1, 1},
    {705, kU32, 1, 1},
    {709, kU32, 1, 1}, {710, kU32, 1, 1}, {711, kU32, 1, 1}, {712, kU32, 1, 1},
    {713, kF64, 2.0, 2.0}, {714, kF64, 3.0, 3.0}, {715, kF64, 4.0, 4.0}, {716, kF64, 5.0, 5.0},
    // Read only, with what the card holds.
    {552, kRO, 0, kAxis},
    {556, kRO, 0, 1.0},  // the maximum jerk: S-curves allowed
    {703, kRO, 0, 0.0},
};

MvxErrorCode SetTyped(MvxHandle ax, const Row& r) {
  switch (r.kind) {
    case kF64: return Mvx_SetF64Property(ax, r.id, r.set);
    case kU32: return Mvx_SetU32Property(ax, r.id, static_cast<std::uint32_t>(r.set));
    case kI32: return Mvx_SetI32Property(ax, r.id, static_cast<std::int32_t>(r.set));
    case kRO: return Mvx_SetU32Property(ax, r.id, 0);
  }
  return 0;
}

bool Wide(std::uint32_t id) {
  const std::uint32_t eight[] = {302, 303, 304, 305, 401, 402, 403, 404, 405, 408, 415, 416, 417, 418, 419, 443,
                                 444, 553, 554, 555, 556, 653, 654, 658, 683, 694, 695, 696, 697, 698, 699, 700,
                                 703, 713, 714, 715, 716, 727};
  for (std::uint32_t e : eight)
    if (e == id) return true;
  return false;
}

TEST_F(AxisPropsE2E, EveryAxisPropertyThroughTheBufferAndTypedForms) {
  std::vector<std::uint32_t> seen;
  // Every other row goes through the buffer form of the setter.
  bool buffer_form = false;
  for (const Row& r : kRows) {
    seen.push_back(r.id);
    const std::string what = "property " + std::to_string(r.id);
    if (r.kind == kRO) {
      EXPECT_EQ(SetTyped(ax_, r), MVX_ERR_PROPERTY_ID_READ_ONLY) << what;
      double d = 0;
      std::uint32_t w = 0;
      std::uint32_t len = Wide(r.id) ? 8 : 4;
      EXPECT_EQ(Mvx_GetProperty(ax_, r.id, Wide(r.id) ? static_cast<void*>(&d) : &w, &len), MVX_SUCCESS) << what;
      EXPECT_EQ(Wide(r.id) ? d : static_cast<double>(w), r.get) << what;
      continue;
    }
    MvxErrorCode rc;
    if (buffer_form) {
      double d = r.set;
      std::uint32_t u = static_cast<std::uint32_t>(static_cast<std::int64_t>(r.set));
      rc = r.kind == kF64 ? Mvx_SetProperty(ax_, r.id, &d, 8) : Mvx_SetProperty(ax_, r.id, &u, 4);
    } else {
      rc = SetTyped(ax_, r);
    }
    buffer_form = !buffer_form;
    EXPECT_EQ(rc, r.answer) << what;

    if (r.kind == kF64) {
      double typed = std::nan("");
      double buffered = std::nan("");
      std::uint32_t len = 8;
      EXPECT_EQ(Mvx_GetF64Property(ax_, r.id, &typed), MVX_SUCCESS) << what;
      EXPECT_EQ(Mvx_GetProperty(ax_, r.id, &buffered, &len), MVX_SUCCESS) << what;
      EXPECT_EQ(len, 8u) << what;
      EXPECT_DOUBLE_EQ(typed, r.get) << what;
      EXPECT_DOUBLE_EQ(buffered, r.get) << what;
    } else {
      std::uint32_t u = 0xDEAD;
      std::int32_t i = 0;
      std::uint32_t buffered = 0xBEEF;
      std::uint32_t len = 4;
      EXPECT_EQ(Mvx_GetU32Property(ax_, r.id, &u), MVX_SUCCESS) << what;
      EXPECT_EQ(Mvx_GetI32Property(ax_, r.id, &i), MVX_SUCCESS) << what;
      EXPECT_EQ(Mvx_GetProperty(ax_, r.id, &buffered, &len), MVX_SUCCESS) << what;
      EXPECT_EQ(len, 4u) << what;
      if (r.kind == kI32) {
        EXPECT_EQ(i, static_cast<std::int32_t>(r.get)) << what;
      } else {
        EXPECT_EQ(u, static_cast<std::uint32_t>(r.get)) << what;
      }
      EXPECT_EQ(buffered, u) << what;
    }
  }

  // The card holds pulses, 250 to the unit: the scaling happened on the
  // way, not only in a round trip that would undo itself.
  EXPECT_EQ(Param(simcard::FWP_AX_MAX_VEL), 1000000u);           // 553: 4000.0
  EXPECT_EQ(Param(simcard::FWP_AX_HOME_CROSS_DIS), 2000u);       // 408: 8.0
  EXPECT_EQ(static_cast<std::int32_t>(Param(simcard::FWP_AX_HOME_OFFSET_DISTANCE)), -500);  // 653: -2.0
  EXPECT_EQ(Param(simcard::FWP_AX_IN1_OFFSET), 500u);            // 713: 2.0

  // The model's words: read only, each the firmware's own word.
  for (const FeatureRow& f : FeatureRows()) {
    seen.push_back(f.id);
    const std::string what = "property " + std::to_string(f.id);
    const std::uint32_t word = Param(f.param);
    if (f.f64) {
      double d = 0;
      EXPECT_EQ(Mvx_GetF64Property(ax_, f.id, &d), MVX_SUCCESS) << what;
      EXPECT_EQ(d, static_cast<double>(word)) << what;
      EXPECT_EQ(Mvx_SetF64Property(ax_, f.id, 1.0), MVX_ERR_PROPERTY_ID_READ_ONLY) << what;
    } else {
      std::uint32_t w = 0;
      EXPECT_EQ(Mvx_GetU32Property(ax_, f.id, &w), MVX_SUCCESS) << what;
      EXPECT_EQ(w, word) << what;
      EXPECT_EQ(Mvx_SetU32Property(ax_, f.id, 1), MVX_ERR_PROPERTY_ID_READ_ONLY) << what;
    }
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(seen.size(), 168u) << "every axis property id once";

  // Ids that are no axis property.
  std::uint32_t w = 0;
  for (std::uint32_t id : {314u, 612u, 701u, 702u, 706u, 728u}) {
    EXPECT_EQ(Mvx_GetU32Property(ax_, id, &w), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED) << id;
    EXPECT_EQ(Mvx_SetU32Property(ax_, id, 0), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED) << id;
  }
}

TEST_F(AxisPropsE2E, ScaledValuesBeyondTheirWordAreRefusedNotWrapped) {
  ASSERT_EQ(Mvx_SetF64Property(ax_, MVX_PROP_AX_VEL_HIGH, 40.0), MVX_SUCCESS);
  // 2^32 + 1000 pulses would wrap to 1000, a valid velocity.
  const double wraps = (4294967296.0 + 1000.0) / 250.0;
  EXPECT_EQ(Mvx_SetF64Property(ax_, MVX_PROP_AX_VEL_HIGH, wraps), MVX_ERR_INVALID_AXIS_DRIVING_VEL);
  EXPECT_EQ(Mvx_SetF64Property(ax_, MVX_PROP_AX_VEL_LOW, wraps), MVX_ERR_INVALID_AXIS_STARTING_VEL);
  EXPECT_EQ(Mvx_SetF64Property(ax_, MVX_PROP_AX_MAX_VEL, wraps), MVX_ERR_INVALID_AXIS_MAX_VEL_CONFIG);
  EXPECT_EQ(Mvx_SetF64Property(ax_, MVX_PROP_AX_KILL_DEC, wraps), MVX_ERR_INVALID_AXIS_DI_DEC);
  EXPECT_EQ(Mvx_SetF64Property(ax_, MVX_PROP_AX_JOG_ACC, wraps), MVX_ERR_INVALID_AXIS_JOG_ACC_PARAM);
  EXPECT_EQ(Mvx_SetF64Property(ax_, MVX_PROP_AX_HOME_OFFSET_DISTANCE, -wraps), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_SetF64Property(ax_, MVX_PROP_AX_MAX_ERROR_CNT, wraps), MVX_ERR_MAX_ERROR_CNT_OUT_OF_RANGE);
  double v = 0;
  EXPECT_EQ(Mvx_GetF64Property(ax_, MVX_PROP_AX_VEL_HIGH, &v), MVX_SUCCESS);
  EXPECT_EQ(v, 40.0);  // nothing reached the card
  // The service's own check against the axis's maximum still answers.
  EXPECT_EQ(Mvx_SetF64Property(ax_, MVX_PROP_AX_VEL_HIGH, 4000000.0), MVX_ERR_INVALID_AXIS_DRIVING_VEL);
}

TEST_F(AxisPropsE2E, AMovesEndWakesCheckMotionEventWithMotionDone) {
  std::uint32_t masks[8] = {};
  masks[kAxis] = 0x01;
  ASSERT_EQ(Mvx_EnableMotionEvent(dev_, masks, nullptr, 8, 0), MVX_SUCCESS);
  std::uint32_t ev[8];
  ASSERT_EQ(Mvx_CheckMotionEvent(dev_, ev, nullptr, 8, 0, 0), MVX_SUCCESS);  // nothing yet
  EXPECT_EQ(ev[kAxis], 0u);
  ASSERT_EQ(Mvx_AxMoveRel(ax_, 2.0), MVX_SUCCESS);  // 500 pulses
  ASSERT_EQ(Mvx_CheckMotionEvent(dev_, ev, nullptr, 8, 0, 30000), MVX_SUCCESS);
  EXPECT_EQ(ev[kAxis], 0x01u);
  // The cycle that ends the move raises the event before it publishes the
  // axis's status, so the state may still read moving for a moment.
  EXPECT_TRUE(svctest::WaitFor([&] { return State(ax_) == MVX_AX_STATE_READY; }));
  double p = 0;
  EXPECT_EQ(Mvx_AxGetCmdPosition(ax_, &p), MVX_SUCCESS);
  EXPECT_DOUBLE_EQ(p, 2.0);
}

TEST_F(AxisPropsE2E, ACancelFromAnotherThreadReleasesAWait) {
  std::uint32_t masks[8] = {};
  masks[kAxis] = 0x01;
  ASSERT_EQ(Mvx_EnableMotionEvent(dev_, masks, nullptr, 8, 0), MVX_SUCCESS);
  std::atomic<bool> done{false};
  std::atomic<MvxErrorCode> rc{0xFFFFFFFFu};
  std::uint32_t ev[8] = {5, 5, 5, 5, 5, 5, 5, 5};
  std::thread waiter([&] {
    rc = Mvx_CheckMotionEvent(dev_, ev, nullptr, 8, 0, 0xFFFFFFFFu);
    done = true;
  });
  EXPECT_FALSE(svctest::WaitFor([&] { return done.load(); }, 200));
  ASSERT_EQ(Mvx_CancelCheckEvent(dev_), MVX_SUCCESS);
  EXPECT_TRUE(svctest::WaitFor([&] { return done.load(); }));
  waiter.join();
  EXPECT_EQ(rc.load(), MVX_SUCCESS);
  for (std::uint32_t w : ev) EXPECT_EQ(w, 0u);
}

TEST_F(AxisPropsE2E, ACommandTheFirmwareRefusesReportsItsErrorThroughGetLastError) {
  EXPECT_EQ(Mvx_GetLastError(ax_), MVX_SUCCESS);
  // Limits are on; the positive limit input comes on.
  const std::uint32_t on = 1;
  ASSERT_EQ(Mvx_DevWriteMailBox(ax_, simcard::FWP_AX_SPECIAL_DI_0, 0, 1, &on), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxMoveRel(ax_, 2.0), MVX_ERR_AX_POSITIVE_HARD_LIMIT_EXCEEDED);  // the firmware's refusal
  EXPECT_TRUE(svctest::WaitFor([&] { return Mvx_GetLastError(ax_) == MVX_ERR_AX_POSITIVE_HARD_LIMIT_EXCEEDED; }));
  EXPECT_EQ(Mvx_GetLastError(dev_), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GetLastError(nullptr), MVX_ERR_INVALID_HANDLE);
}

// ---- two client processes on one card

struct Event {
  MvxErrorCode rc = 0xFFFFFFFFu;
  std::uint32_t words[8] = {};
  long long ms = -1;
};

Event Parse(const std::string& line) {
  Event e;
  std::istringstream in(line);
  std::string tag;
  in >> tag >> e.rc;
  for (std::uint32_t& w : e.words) in >> w;
  in >> e.ms;
  if (tag != "event") e.rc = 0xFFFFFFFFu;
  return e;
}

class TwoClients : public AxisPropsE2E {
 protected:
  void SetUp() override {
    AxisPropsE2E::SetUp();
    ASSERT_EQ(Mvx_AxOpen(dev_, 2, &ax2_), MVX_SUCCESS);
    ASSERT_TRUE(a_.ok() && b_.ok());
    char cmd[64];
    std::snprintf(cmd, sizeof cmd, "open %x %u", kCard, kAxis);
    a_.Send(cmd);
    std::snprintf(cmd, sizeof cmd, "open %x %u", kCard, 2u);
    b_.Send(cmd);
    ASSERT_EQ(a_.Line(), "open 0");
    ASSERT_EQ(b_.Line(), "open 0");
  }
  void TearDown() override {
    if (ax2_ != nullptr) Mvx_AxClose(&ax2_);
    AxisPropsE2E::TearDown();
  }
  bool MoveAndSettle(MvxHandle ax) {
    if (Mvx_AxMoveRel(ax, 2.0) != MVX_SUCCESS) return false;
    return svctest::WaitFor([&] { return State(ax) == MVX_AX_STATE_READY; }, 30000);
  }

  MvxHandle ax2_ = nullptr;
  svctest::ClientProcess a_{"e2e_axprops_waiter"};  // waits for axis 1
  svctest::ClientProcess b_{"e2e_axprops_waiter"};  // waits for axis 2
};

TEST_F(TwoClients, EachWakesForItsOwnBitsOnly) {
  a_.Send("check 60000");
  b_.Send("check 60000");
  ASSERT_TRUE(MoveAndSettle(ax_));  // axis 1: a's
  const Event ea = Parse(a_.Line());
  EXPECT_EQ(ea.rc, MVX_SUCCESS);
  EXPECT_EQ(ea.words[kAxis], 0x01u);
  EXPECT_EQ(ea.words[2], 0u);
  EXPECT_TRUE(b_.Quiet()) << "b woke for a's bits";

  ASSERT_TRUE(MoveAndSettle(ax2_));  // axis 2: b's
  const Event eb = Parse(b_.Line());
  EXPECT_EQ(eb.rc, MVX_SUCCESS);
  EXPECT_EQ(eb.words[2], 0x01u);
  EXPECT_EQ(eb.words[kAxis], 0u);
  EXPECT_LT(eb.ms, 60000);  // woken, not timed out
}

// b's bits arrive while only a waits: a wakes, finds nothing of its own and
// goes on waiting; b's later check finds its bits at once instead of
// sleeping to its time-out because a's wake-up took the event.
TEST_F(TwoClients, OneClientsWakeNeverSwallowsTheOthersBits) {
  a_.Send("check 60000");
  ASSERT_TRUE(MoveAndSettle(ax2_));  // b's axis
  EXPECT_TRUE(a_.Quiet());
  b_.Send("check 30000");
  const Event eb = Parse(b_.Line());
  EXPECT_EQ(eb.rc, MVX_SUCCESS);
  EXPECT_EQ(eb.words[2], 0x01u);
  EXPECT_LT(eb.ms, 10000);

  // a still waits for its own, and gets them.
  EXPECT_TRUE(a_.Quiet());
  ASSERT_TRUE(MoveAndSettle(ax_));
  const Event ea = Parse(a_.Line());
  EXPECT_EQ(ea.rc, MVX_SUCCESS);
  EXPECT_EQ(ea.words[kAxis], 0x01u);
}

}  // namespace
