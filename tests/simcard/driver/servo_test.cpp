// The simulated card's driver library's own servo reader, reached through
// libKrvTessa.so's exports: the shared cases of the front's reader with this
// copy's differences, and its port list apart from the front's.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "tests/api/front/servo_drive.h"
#include "tests/support/temp_root.h"

namespace servotest {

namespace {

template <typename Fn>
Fn* Resolve(const char* name) {
  static void* lib = dlopen((mvxtest::BinDir() / "libKrvTessa.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  return lib != nullptr ? reinterpret_cast<Fn*>(dlsym(lib, name)) : nullptr;
}

}  // namespace

const ReaderUnderTest& Reader() {
  static const ReaderUnderTest reader{Resolve<MvxFn_ServoSetCom>("Mvx_ServoSetCom"),
                                      Resolve<MvxFn_ServoGetAbsPosition>("Mvx_ServoGetAbsPosition"), true};
  if (reader.set_com == nullptr || reader.get_abs_position == nullptr) {
    std::fprintf(stderr, "libKrvTessa.so or its servo exports not found\n");
    std::abort();
  }
  return reader;
}

namespace {

// KRVMOT, linked into this program, and KrvTessa each keep their own ports.
TEST(TessaServo, KeepsItsPortsApartFromTheFront) {
  mvxtest::TempRoot root;
  const ReaderUnderTest& tessa = Reader();
  ASSERT_NE(tessa.set_com, &Mvx_ServoSetCom);
  double out = 0;
  ASSERT_EQ(Mvx_ServoSetCom(61, 9600, 10), MVX_SUCCESS);
  EXPECT_EQ(tessa.get_abs_position(61, 6, 1, 1, 1, 0, &out), MVX_ERR_NOT_SET_COM_PORT);
  EXPECT_EQ(Mvx_ServoGetAbsPosition(61, 6, 1, 1, 1, 0, &out), MVX_ERR_NOT_SUPPORT_SERVO_TYPE);
  ASSERT_EQ(tessa.set_com(62, 9600, 10), MVX_SUCCESS);
  EXPECT_EQ(Mvx_ServoGetAbsPosition(62, 6, 1, 1, 1, 0, &out), MVX_ERR_NOT_SET_COM_PORT);
  EXPECT_EQ(tessa.get_abs_position(62, 6, 1, 1, 1, 0, &out), MVX_ERR_NOT_SUPPORT_SERVO_TYPE);
}

}  // namespace
}  // namespace servotest
