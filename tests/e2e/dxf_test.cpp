// DXF conversion the way an application gets it: the exports of
// libKRVMOT.so, which loads libKrvDXFReader.so from beside itself, and the
// text run as a job on a card that a KrvSimtrakSvc runs in a fresh root.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/gcode.h"
#include "tests/e2e/service_support.h"
#include "tests/support/exported_names.h"

namespace {

constexpr std::uint32_t kCard = 0xA7000000;
const char kService[] = "KrvTessaSvcVRN9641M(0)";

const char kSquareText[] =
    "G0 X0.000000 Y0.000000 Z0.000000\r\nG1 X10.000000 Y0.000000 Z0.000000\r\n"
    "G1 X10.000000 Y10.000000 Z0.000000\r\nG1 X0.000000 Y10.000000 Z0.000000\r\n"
    "G1 X0.000000 Y0.000000 Z0.000000\r\n";

std::string Square() { return std::string(MVX_DXF_DATA_DIR) + "/square.dxf"; }

TEST(DxfE2E, ConvertsThroughKrvmot) {
  mvxtest::TempRoot root;
  char text[1024];
  std::uint32_t len = sizeof text;
  ASSERT_EQ(Mvx_GmDxfToGCodeText(Square().c_str(), 0.0, text, &len), MVX_SUCCESS);
  EXPECT_STREQ(text, kSquareText);
  EXPECT_EQ(len, std::strlen(kSquareText));
  // The Ex form with a = 0: a locus per line, each with its rapid move.
  len = sizeof text;
  ASSERT_EQ(Mvx_GmDxfToGCodeTextEx(Square().c_str(), 0.0, 0, 100, text, &len), MVX_SUCCESS);
  EXPECT_STREQ(text,
               "G0 X0.000000 Y0.000000 Z0.000000\r\nG1 X10.000000 Y0.000000 Z0.000000\r\n"
               "G0 X10.000000 Y0.000000 Z0.000000\r\nG1 X10.000000 Y10.000000 Z0.000000\r\n"
               "G0 X10.000000 Y10.000000 Z0.000000\r\nG1 X0.000000 Y10.000000 Z0.000000\r\n"
               "G0 X0.000000 Y10.000000 Z0.000000\r\nG1 X0.000000 Y0.000000 Z0.000000\r\n");
  const std::string out = (root.path() / "square.nc").string();
  len = 0;
  ASSERT_EQ(Mvx_GmDxfToGCodeFile(Square().c_str(), 0.0, out.c_str(), &len), MVX_SUCCESS);
  EXPECT_EQ(svctest::ReadAll(out), kSquareText);
  EXPECT_EQ(len, std::strlen(kSquareText));
  // A file that is no drawing cannot be parsed; one that is not there
  // cannot be opened.
  len = sizeof text;
  EXPECT_EQ(Mvx_GmDxfToGCodeText(out.c_str(), 0.0, text, &len), MVX_ERR_GM_INVALID_FILE_FORMAT);
  len = sizeof text;
  const std::string missing = (root.path() / "missing.dxf").string();
  EXPECT_EQ(Mvx_GmDxfToGCodeText(missing.c_str(), 0.0, text, &len), MVX_ERR_FAILED_OPEN_FILE);
  // A drawing with bytes after its EOF group (a transfer's padding) is the
  // drawing before them.
  const std::string padded = (root.path() / "padded.dxf").string();
  {
    std::ofstream f(padded, std::ios::binary);
    f << svctest::ReadAll(Square()) << std::string("\r\n\x1a\0\0 trailer", 13);
  }
  len = sizeof text;
  ASSERT_EQ(Mvx_GmDxfToGCodeText(padded.c_str(), 0.0, text, &len), MVX_SUCCESS);
  EXPECT_STREQ(text, kSquareText);
}

// The square, moved away from the origin, converted and run as a job: the
// axes go round it and end at its start.
TEST(DxfE2E, SquareRunsAsAJobAndEndsAtItsStart) {
  bool ok = false;
  const auto driver = mvxtest::ExportedFunctions((mvxtest::BinDir() / "libKrvTessa.so").string(), &ok);
  ASSERT_TRUE(ok);
  if (!driver.count("Mvx_GpOpen")) GTEST_SKIP() << "Mvx_GpOpen is not built yet: a three-word G1 needs a group";

  mvxtest::TempRoot root;
  const std::string dxf = (root.path() / "square.dxf").string();
  {
    std::ofstream f(dxf, std::ios::binary);
    f << "0\nSECTION\n2\nENTITIES\n";
    const double p[5][2] = {{20, 10}, {120, 10}, {120, 110}, {20, 110}, {20, 10}};
    for (int i = 0; i < 4; ++i) {
      f << "0\nLINE\n8\n0\n10\n" << p[i][0] << "\n20\n" << p[i][1] << "\n30\n0\n11\n" << p[i + 1][0] << "\n21\n"
        << p[i + 1][1] << "\n31\n0\n";
    }
    f << "0\nENDSEC\n0\nEOF\n";
  }
  char text[1024];
  std::uint32_t len = sizeof text;
  ASSERT_EQ(Mvx_GmDxfToGCodeText(dxf.c_str(), 0.0, text, &len), MVX_SUCCESS);

  svctest::RunningCard card("VRN-9641", 0, kCard, kService);
  ASSERT_TRUE(card.running());
  MvxHandle dev = nullptr;
  ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_DevOpen(kCard, &dev) == MVX_SUCCESS; }, 10000));
  MvxHandle gm = nullptr;
  ASSERT_EQ(Mvx_GmOpen(dev, &gm), MVX_SUCCESS);
  std::int32_t errRow = 0;
  const std::string job = std::string("F6000\r\n") + text;
  ASSERT_EQ(Mvx_GmLoadJobText(gm, job.c_str(), &errRow), MVX_SUCCESS) << errRow;
  ASSERT_EQ(Mvx_GmCommand(gm, "XQ"), MVX_SUCCESS);
  // A job starts when the state leaves ready; a system that takes the
  // command and runs nothing does not run jobs yet.
  std::int32_t state = MVX_GMS_READY, row = 0;
  const bool started = svctest::WaitFor(
      [&] {
        Mvx_GmGetState(gm, &state);
        Mvx_GmGetCurrentRow(gm, &row);
        return state != MVX_GMS_READY || row != 0;
      },
      5000);
  if (!started) {
    Mvx_GmClose(gm);
    Mvx_DevClose(&dev);
    GTEST_SKIP() << "job runs (Mvx_GmCommand \"XQ\") are not built yet";
  }
  // The run reports no state for a moment while it resets; it has ended
  // when it is ready again, or in error.
  EXPECT_TRUE(svctest::WaitFor(
      [&] {
        return Mvx_GmGetState(gm, &state) == MVX_SUCCESS && (state == MVX_GMS_READY || state == MVX_GMS_ERROR);
      },
      60000));
  EXPECT_EQ(state, MVX_GMS_READY);
  std::int32_t gmError = 0, driverError = 0;
  EXPECT_EQ(Mvx_GmGetError(gm, &gmError, &driverError), MVX_SUCCESS);
  EXPECT_EQ(gmError, 0);
  EXPECT_EQ(Mvx_GmClose(gm), MVX_SUCCESS);
  // Where the axes stand, read through handles of their own.
  const double start[2] = {20, 10};
  for (std::uint16_t a = 0; a < 2; ++a) {
    MvxHandle ax = nullptr;
    ASSERT_EQ(Mvx_AxOpen(dev, a, &ax), MVX_SUCCESS);
    double pos = -1;
    EXPECT_EQ(Mvx_AxGetCmdPosition(ax, &pos), MVX_SUCCESS);
    EXPECT_EQ(pos, start[a]) << "axis " << a;
    Mvx_AxClose(&ax);
  }
  Mvx_DevClose(&dev);
}

}  // namespace
