// Configuration files the way an application loads them: every call through
// libKRVMOT.so, which loads libKrvTessa.so, on a VRN-9641 that the service
// manager runs in a fresh root. A whole INI configuration and the same
// configuration as a binary image load and read back through the property
// exports in user units; files that cannot be read change nothing. On a
// VRN-9641K a loaded SCARA section becomes the geometry of the robot that
// opens after it, in the driver and on the card alike.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "simcard/driver/config_image.h"
#include "tests/e2e/four_axis_card.h"
#include "tests/e2e/robot_card.h"
#include "tests/e2e/service_root.h"
#include "tests/e2e/service_support.h"
#include "tests/support/card_open.h"
#include "tests/simcard/driver/config_fixtures.h"

namespace {

using tessa::ConfigField;
using tessa::ConfigImage;
using tessa::FieldKind;

// Keys whose value this card does not report back as set: the VRN-9641
// serves no latch-buffer source axis or edge (their sets are refused and,
// not stopping the apply, ignored), and the compare and CAM outputs set
// after the general output take its output away again.
bool ReadsBack(const std::string& key) {
  return key != "LatchBufAxisID" && key != "LatchBufEdge" && key != "GenDoEnable";
}

class ConfigE2E : public e2etest::FourAxisCard {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (root_.path() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Every value the axis keys apply, read back in user units (the words as
  // signed 32-bit values), and the two device settings.
  std::vector<double> ReadBack() {
    std::vector<double> values;
    for (const auto& [key, text] : configtest::DeviceKeys()) {
      (void)text;
      if (key != "EmgLogic" && key != "EmgFilterTime") continue;
      std::uint32_t w = 0xDEAD;
      std::uint32_t len = 4;
      EXPECT_EQ(Mvx_GetProperty(dev_, key == "EmgLogic" ? 220 : 222, &w, &len), MVX_SUCCESS) << key;
      values.push_back(w);
    }
    for (MvxHandle ax : ax_) {
      for (const auto& [key, text] : configtest::AxisKeys()) {
        (void)text;
        if (!ReadsBack(key)) continue;
        const ConfigField& f = Field(key);
        if (f.kind == FieldKind::kF64) {
          double d = std::nan("");
          EXPECT_EQ(Mvx_GetF64Property(ax, f.property, &d), MVX_SUCCESS) << key;
          values.push_back(d);
        } else {
          std::int32_t w = 0;
          EXPECT_EQ(Mvx_GetI32Property(ax, f.property, &w), MVX_SUCCESS) << key;
          values.push_back(w);
        }
      }
    }
    return values;
  }

  // What ReadBack should give after the fixture's text is applied.
  static std::vector<double> Expected() {
    std::vector<double> values = {0, 0};
    for (int a = 0; a < 4; ++a) {
      for (const auto& [key, text] : configtest::AxisKeys()) {
        if (ReadsBack(key)) values.push_back(std::strtod(text.c_str(), nullptr));
      }
    }
    return values;
  }

  static const ConfigField& Field(const std::string& key) {
    for (const ConfigField& f : tessa::kConfigAxisFields)
      if (f.key != nullptr && key == f.key) return f;
    ADD_FAILURE() << "no field " << key;
    return tessa::kConfigAxisFields[0];
  }

  // The fixture's configuration as the image a ".bin" file holds.
  static ConfigImage Image() {
    ConfigImage image{};
    for (int a = 0; a < 4; ++a) {
      auto* record = reinterpret_cast<unsigned char*>(&image.axes[a]);
      for (const auto& [key, text] : configtest::AxisKeys()) {
        const ConfigField& f = Field(key);
        if (f.kind == FieldKind::kF64) {
          const double d = std::strtod(text.c_str(), nullptr);
          std::memcpy(record + f.offset, &d, 8);
        } else {
          const auto w = static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
          std::memcpy(record + f.offset, &w, 4);
        }
      }
    }
    return image;
  }
};

void ExpectSame(const std::vector<double>& got, const std::vector<double>& expected, const char* what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  std::vector<std::string> names = {"EmgLogic", "EmgFilterTime"};
  for (int a = 0; a < 4; ++a) {
    for (const auto& [key, text] : configtest::AxisKeys()) {
      (void)text;
      if (ReadsBack(key)) names.push_back("axis " + std::to_string(a) + " " + key);
    }
  }
  for (std::size_t i = 0; i < got.size(); ++i) {
    const std::string& name = names[i];
    EXPECT_EQ(got[i], expected[i]) << what << ": " << name;
  }
}

TEST_F(ConfigE2E, AWholeIniFileLoadsAndReadsBackInUserUnits) {
  const std::string path = Write("card.ini", configtest::FullIni(4));
  ASSERT_EQ(Mvx_DevLoadConfig(dev_, path.c_str()), MVX_SUCCESS);
  ExpectSame(ReadBack(), Expected(), "INI");
  // The front refuses a null path before the driver sees it.
  EXPECT_EQ(Mvx_DevLoadConfig(dev_, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
}

TEST_F(ConfigE2E, TheSameConfigurationAsABinaryImageReadsBackTheSame) {
  const ConfigImage image = Image();
  const std::string path = Write("card.bin", std::string(reinterpret_cast<const char*>(&image), sizeof image));
  ASSERT_EQ(Mvx_DevLoadConfig(dev_, path.c_str()), MVX_SUCCESS);
  ExpectSame(ReadBack(), Expected(), ".bin");
}

TEST_F(ConfigE2E, FilesThatCannotBeReadAnswerTheirCodesAndChangeNothing) {
  const std::string fifo = (root_.path() / "fifo.ini").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string big = configtest::FullIni(4);
  big += std::string((1u << 20) + 1 - big.size(), ';');
  const std::string oversized = Write("big.ini", big);
  const std::vector<double> before = ReadBack();
  struct Case {
    std::string path;
    MvxErrorCode answer;
  };
  const Case cases[] = {
      {(root_.path() / "missing.ini").string(), MVX_ERR_FAILED_OPEN_FILE},
      {root_.path().string(), MVX_ERR_FAILED_OPEN_FILE},
      {fifo, MVX_ERR_FAILED_OPEN_FILE},
      {oversized, MVX_ERR_FAILED_READ_FILE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mvx_DevLoadConfig(dev_, c.path.c_str()), c.answer) << c.path;
    ExpectSame(ReadBack(), before, c.path.c_str());
  }
}

// A VRN-9641K whose four axes are open, its robot not yet.
class ScaraConfigE2E : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kCard = 0xAE000000;

  void SetUp() override {
    ASSERT_TRUE(card_.running());
    ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &dev_), MVX_SUCCESS);
    for (std::uint16_t a = 0; a < 4; ++a) ASSERT_EQ(Mvx_AxOpen(dev_, a, &ax_[a]), MVX_SUCCESS);
  }
  void TearDown() override {
    e2etest::StopAndCloseRobot(&rb_);
    for (MvxHandle& a : ax_)
      if (a != nullptr) Mvx_AxClose(&a);
    if (dev_ != nullptr) Mvx_DevClose(&dev_);
  }

  svctest::ServiceRoot root_;
  svctest::RunningCard card_{"VRN-9641K", 0, kCard, "KrvTessaSvcVRN9641KM(0)"};
  MvxHandle dev_ = nullptr;
  MvxHandle ax_[4] = {};
  MvxHandle rb_ = nullptr;
};

TEST_F(ScaraConfigE2E, ARobotOpenedAfterALoadMovesOnTheLoadedArm) {
  // The fixture's axes at the 1000 pulses per unit that the card's robot
  // solves with (a PlsPerUnit set stays with the service), without the
  // inputs that would hold motion back; arms of 300, 200 and a 50 tool, not
  // the card's own 250, 250 and 100.
  std::vector<configtest::Edit> edits = {{"SCARA Config", "LengthArm3", "50"}};
  for (int a = 0; a < 4; ++a) {
    const std::string section = "Axis " + std::to_string(a) + " Config";
    for (const char* key : {"AlmEnable", "InpEnable", "IN1StopEnable", "IN2StopEnable", "IN4StopEnable",
                            "IN5StopEnable", "PulseOutReverse"})
      edits.push_back({section, key, "0"});
    edits.push_back({section, "PPUDenominator", "1"});
    edits.push_back({section, "MaxAcc", "25000"});
    edits.push_back({section, "MaxDec", "25000"});
  }
  const std::string path = (root_.path() / "robot.ini").string();
  std::ofstream(path, std::ios::binary) << configtest::FullIni(4, edits);
  ASSERT_EQ(Mvx_DevLoadConfig(dev_, path.c_str()), MVX_SUCCESS);
  ASSERT_EQ(Mvx_RbOpen(dev_, &rb_), MVX_SUCCESS);

  // The card holds the loaded arm; the profile reads back in J1's degrees.
  const std::pair<std::uint32_t, double> reads[] = {
      {MVX_PROP_RB_LENGTH_ARM_1, 300}, {MVX_PROP_RB_LENGTH_ARM_2, 200}, {MVX_PROP_RB_LENGTH_ARM_3, 50},
      {MVX_PROP_RB_VEL_HIGH, 10},      {MVX_PROP_RB_ACC, 100},          {MVX_PROP_RB_DEC, 100},
  };
  for (const auto& [id, value] : reads) {
    double d = std::nan("");
    EXPECT_EQ(Mvx_GetF64Property(rb_, id, &d), MVX_SUCCESS) << id;
    EXPECT_EQ(d, value) << id;
  }

  // A point-to-point move to where the loaded arm puts the joints
  // (20, 70, 5, -10): the card solves it back to those joints.
  ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_VEL_HIGH, 60.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_ACC, 300.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_DEC, 300.0), MVX_SUCCESS);
  const double joints[4] = {20, 70, 5, -10};
  const double deg = std::acos(-1.0) / 180;
  const double a1 = joints[0] * deg, a12 = (joints[0] + joints[1]) * deg,
               a124 = (joints[0] + joints[1] + joints[3]) * deg;
  double target[4] = {300 * std::cos(a1) + 200 * std::cos(a12) + 50 * std::cos(a124),
                      300 * std::sin(a1) + 200 * std::sin(a12) + 50 * std::sin(a124), joints[2],
                      joints[0] + joints[1] + joints[3]};
  std::uint32_t n = 4;
  ASSERT_EQ(Mvx_RbMoveDirectAbs(rb_, target, &n), MVX_SUCCESS);
  ASSERT_TRUE(e2etest::WaitRobotStopped(rb_));
  EXPECT_EQ(Mvx_GetLastError(rb_), MVX_SUCCESS);
  for (int m = 0; m < 4; ++m) {
    double j = std::nan("");
    ASSERT_EQ(Mvx_AxGetCmdPosition(ax_[m], &j), MVX_SUCCESS) << m;
    EXPECT_NEAR(j, joints[m], 0.005) << "J" << m + 1;  // a pulse is 0.001
  }
  double w[4];
  ASSERT_EQ(Mvx_RbGetCmdPosition(rb_, w, 4), MVX_SUCCESS);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(w[i], target[i], 0.1) << i;

  // The driver takes coordinate systems up to 8, the card only 0 and 1: a
  // load onto the open robot stops at the card's refusal, before the arms.
  edits.push_back({"SCARA Config", "CSys", "2"});
  edits.push_back({"SCARA Config", "LengthArm1", "350"});
  std::ofstream(path, std::ios::binary | std::ios::trunc) << configtest::FullIni(4, edits);
  EXPECT_EQ(Mvx_DevLoadConfig(dev_, path.c_str()), MVX_ERR_RB_COORDINATE_SYSTEM_INVALID);
  double l1 = 0;
  EXPECT_EQ(Mvx_GetF64Property(rb_, MVX_PROP_RB_LENGTH_ARM_1, &l1), MVX_SUCCESS);
  EXPECT_EQ(l1, 300);
}

}  // namespace
