// The front's servo reader: the shared cases run on its exports, plus what
// only the front has (its port list's unload, and no driver involved).
#include <gtest/gtest.h>

#include "api/servo/servo_com.h"
#include "api/servo/servo_frames.h"
#include "api/front/servo_reader.h"
#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "tests/api/front/front_support.h"
#include "tests/api/front/servo_drive.h"

namespace servotest {

const ReaderUnderTest& Reader() {
  static const ReaderUnderTest reader{&Mvx_ServoSetCom, &Mvx_ServoGetAbsPosition, false};
  return reader;
}

namespace {

TEST(ServoFrames, ModbusCrcOfAKnownFrame) {
  const std::uint8_t frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
  EXPECT_EQ(mvx::servo::ModbusCrc16(frame, sizeof frame), (std::array<std::uint8_t, 2>{0xC5, 0xCD}));
}

// A pseudo-terminal has no parity on its line, so the parity each type asks
// for is checked on the settings the reader applies.
TEST(ServoFrames, EvenParityForTheAsciiAndRegister0066Drives) {
  mvx::servo::ServoComSettings s = mvx::servo::MakeServoComSettings(4, 38400, 50);
  for (std::uint32_t type = 0; type <= 5; ++type) {
    platform::SerialSettings line = mvx::servo::ServoLineSettings(s, type);
    EXPECT_EQ(line.baud_rate, 38400u);
    EXPECT_EQ(line.byte_size, 8);
    EXPECT_EQ(line.stop_bits, platform::SerialStopBits::kOne);
    EXPECT_TRUE(line.binary);
    EXPECT_EQ(line.parity, type == 1 || type == 4 ? platform::SerialParity::kEven : platform::SerialParity::kNone)
        << type;
  }
}

// The driver table's slots of the two names are never called, even with a
// device of a driver that exports them open.
class FrontServo : public fronttest::FrontTest {};

TEST_F(FrontServo, NoDriverIsCalled) {
  fronttest::RegisterDriver(0xA7001000u, "MvxStubFull.DLL");
  MvxHandle h = nullptr;
  ASSERT_EQ(Mvx_DevOpen(0xA7001000u, &h), MVX_SUCCESS);
  const int calls = full_->calls;
  EXPECT_EQ(Mvx_ServoSetCom(31, 9600, 10), MVX_SUCCESS);
  double out = 1.0;
  EXPECT_EQ(Mvx_ServoGetAbsPosition(31, 6, 1, 1, 1, 0, &out), MVX_ERR_NOT_SUPPORT_SERVO_TYPE);
  EXPECT_EQ(Mvx_ServoGetAbsPosition(32, 3, 1, 1, 1, 0, &out), MVX_ERR_NOT_SET_COM_PORT);
  EXPECT_EQ(full_->calls, calls);
  EXPECT_EQ(Mvx_DevClose(&h), MVX_SUCCESS);
}

TEST(FrontServoList, OneRecordPerPortUntilTheUnload) {
  mvxtest::TempRoot root;
  ASSERT_EQ(Mvx_ServoSetCom(41, 9600, 10), MVX_SUCCESS);
  mvx::servo::ServoComRecord* r = mvx::front::FindServoComRecord(41);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(Mvx_ServoSetCom(41, 19200, 20), MVX_SUCCESS);
  EXPECT_EQ(mvx::front::FindServoComRecord(41), r);
  EXPECT_EQ(r->settings.baud_rate, 19200u);
  EXPECT_EQ(r->settings.timeout_ms, 20u);
  EXPECT_EQ(mvx::front::FindServoComRecord(42), nullptr);

  mvx::front::FreeServoComRecords();
  EXPECT_EQ(mvx::front::FindServoComRecord(41), nullptr);
  double out = 5.0;
  EXPECT_EQ(Mvx_ServoGetAbsPosition(41, 3, 1, 1, 1, 0, &out), MVX_ERR_NOT_SET_COM_PORT);
  EXPECT_EQ(Mvx_ServoSetCom(41, 9600, 10), MVX_SUCCESS);
  EXPECT_NE(mvx::front::FindServoComRecord(41), nullptr);
}

}  // namespace
}  // namespace servotest
