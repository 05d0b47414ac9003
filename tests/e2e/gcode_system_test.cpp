// A G-code system the way an application opens one: every call through
// libKRVMOT.so on a card that a KrvSimtrakSvc runs in a fresh root.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/gcode.h"
#include "tests/e2e/service_support.h"

namespace {

constexpr std::uint32_t kCard = 0xA7000000;
const char kService[] = "KrvTessaSvcVRN9641M(0)";

class GcodeE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(card_.running());
    // Retried, because a service that has only just started may not accept the open at once.
    ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_DevOpen(kCard, &dev_) == MVX_SUCCESS; }, 10000));
  }
  void TearDown() override {
    // The system was opened on the device, so it closes first. A test that closes it itself must
    // null the handle, or it would be closed twice here.
    if (gm_ != nullptr) {
      EXPECT_EQ(Mvx_GmClose(gm_), MVX_SUCCESS);
    }
    if (dev_ != nullptr) Mvx_DevClose(&dev_);
  }

  // Members are destroyed in reverse order, so the root outlives the card that runs in it.
  mvxtest::TempRoot root_;
  svctest::RunningCard card_{"VRN-9641", 0, kCard, kService};
  MvxHandle dev_ = nullptr;
  MvxHandle gm_ = nullptr;
};

TEST_F(GcodeE2E, OpenKeepTablesAndCloseOnARunningCard) {
  ASSERT_EQ(Mvx_GmOpen(dev_, &gm_), MVX_SUCCESS);
  std::int32_t state = -1;
  ASSERT_EQ(Mvx_GmGetState(gm_, &state), MVX_SUCCESS);
  EXPECT_EQ(state, MVX_GMS_READY);

  // Points through a point file.
  const double p[8] = {1.5, -2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(Mvx_GmSetPoint(gm_, 3, p), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmSetPoint(gm_, 9999, p), MVX_SUCCESS);
  const std::string points = (root_.path() / "points.csv").string();
  ASSERT_EQ(Mvx_GmSavePoint(gm_, points.c_str()), MVX_SUCCESS);
  // Empties the table, so that the values checked below can only come from the file.
  ASSERT_EQ(Mvx_GmResetPoint(gm_), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmLoadPoint(gm_, points.c_str()), MVX_SUCCESS);
  double back[8] = {};
  ASSERT_EQ(Mvx_GmGetPoint(gm_, 9999, back), MVX_SUCCESS);
  EXPECT_EQ(back[0], 1.5);
  EXPECT_EQ(back[1], -2.0);

  // A job file with CR LF line ends, read back.
  const std::string job = (root_.path() / "job.nc").string();
  {
    // Binary mode keeps each CR LF exactly as written on any platform.
    std::ofstream f(job, std::ios::binary);
    f << "N10 G1 X10 F600\r\nG0 X0\r\n";
  }
  std::int32_t errRow = 0;
  ASSERT_EQ(Mvx_GmLoadJob(gm_, job.c_str(), &errRow), MVX_SUCCESS);
  // No row was at fault; the variable starts at 0, so the call itself must have written -1.
  EXPECT_EQ(errRow, -1);
  char text[64];
  std::uint32_t len = sizeof text;
  ASSERT_EQ(Mvx_GmUploadJob(gm_, text, &len), MVX_SUCCESS);
  EXPECT_STREQ(text, "N10 G1 X10 F600\r\nG0 X0\r\n");

  // Macros and tables.
  ASSERT_EQ(Mvx_GmSetMacro(gm_, 200, "G1X1\nG1X2"), MVX_SUCCESS);
  // The upload took this length by pointer, so it is set to the full buffer size again.
  len = sizeof text;
  ASSERT_EQ(Mvx_GmGetMacro(gm_, 200, text, &len), MVX_SUCCESS);
  // The macro went in with one bare LF and comes back with CR LF after both lines, the last
  // included.
  EXPECT_STREQ(text, "G1X1\r\nG1X2\r\n");
  ASSERT_EQ(Mvx_GmSetCompensationRadius(gm_, 1, 2.5), MVX_SUCCESS);
  GMNumberedValue radius[2] = {};
  std::uint32_t count = 2;
  ASSERT_EQ(Mvx_GmGetCompensationRadius(gm_, radius, &count), MVX_SUCCESS);
  // Room for two went in; the single entry set above comes back.
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(radius[0].value, 2.5);
  double feed = 0;
  ASSERT_EQ(Mvx_GmGetFeedRate(gm_, &feed), MVX_SUCCESS);
  // The job was loaded but never run, so its F600 does not show here.
  EXPECT_EQ(feed, -60.0);
  ASSERT_EQ(Mvx_GmCommand(gm_, "PS"), MVX_SUCCESS);

  EXPECT_EQ(Mvx_GmClose(gm_), MVX_SUCCESS);
  // Keeps TearDown from closing the old handle again if the next open fails.
  gm_ = nullptr;
  // Its axes were closed: a new system opens them again.
  ASSERT_EQ(Mvx_GmOpen(dev_, &gm_), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmGetState(gm_, &state), MVX_SUCCESS);
  EXPECT_EQ(state, MVX_GMS_READY);
  // Point 3 was set in the first system and does not carry over to the new one.
  EXPECT_EQ(Mvx_GmGetPoint(gm_, 3, back), MVX_ERR_GM_P_POINT_NOT_SET);
}

}  // namespace
