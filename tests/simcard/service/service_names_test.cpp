/*
 * Tests how board models, device numbers and command-line arguments map to one another. A device
 * number holds the model type in its top byte and the board id from bit 12 up. The model tests
 * build such numbers from a table of expected names and compare the service, device and pipe names
 * made from them. The command-line tests go the other way, from argument lists to a role, install
 * options and a number.
 */
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simcard/service/command_line.h"
#include "simcard/service/service_names.h"

namespace simcard::service {
namespace {

struct ModelRow {
  const char* name;
  // Shifted left by 24 to form the top byte of a device number.
  std::uint32_t type;
  const char* service;  // board 5
  const char* device;   // board 5
};

// The service name drops the model's dash and the device name keeps it. Both end in the board
// digit, so these texts hold only for numbers built with board 5.
const ModelRow kRows[] = {
    {"VRN-9641", 0xA7, "KrvTessaSvcVRN9641M(5)", "Tessa_VRN-9641 M(5)"},
    {"VRN-9661", 0xA8, "KrvTessaSvcVRN9661M(5)", "Tessa_VRN-9661 M(5)"},
    {"VRN-9641R", 0xA9, "KrvTessaSvcVRN9641RM(5)", "Tessa_VRN-9641R M(5)"},
    {"VRN-9681", 0xAA, "KrvTessaSvcVRN9681M(5)", "Tessa_VRN-9681 M(5)"},
    {"VRN-9681R", 0xAB, "KrvTessaSvcVRN9681RM(5)", "Tessa_VRN-9681R M(5)"},
    {"VRN-9641T", 0xAC, "KrvTessaSvcVRN9641TM(5)", "Tessa_VRN-9641T M(5)"},
    {"VRN-9641D", 0xAD, "KrvTessaSvcVRN9641DM(5)", "Tessa_VRN-9641D M(5)"},
    {"VRN-9641K", 0xAE, "KrvTessaSvcVRN9641KM(5)", "Tessa_VRN-9641K M(5)"},
    {"VRN-9681T", 0xAF, "KrvTessaSvcVRN9681TM(5)", "Tessa_VRN-9681T M(5)"},
    {"GEW-794Y", 0xB4, "KrvTessaSvcGEW794YM(5)", "Tessa_GEW-794Y M(5)"},
    {"GEW-798Y", 0xB5, "KrvTessaSvcGEW798YM(5)", "Tessa_GEW-798Y M(5)"},
};

TEST(ModelTable, EveryModelHasItsNames) {
  for (const ModelRow& r : kRows) {
    EXPECT_EQ(BoardTypeFromName(r.name), r.type) << r.name;
    std::string lower = r.name;
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(BoardTypeFromName(lower.c_str()), r.type) << lower;
    // The first row gives 0xA7000000 | 0x5000 = 0xA7005000.
    std::uint32_t number = (r.type << 24) | (5u << 12);
    EXPECT_EQ(ServiceNameOf(number), r.service);
    EXPECT_EQ(DeviceNameOf(number), r.device);
    char pipe[kPipeNameBufferSize];
    // Asserted, not just expected, since the comparison below would otherwise read an unfilled
    // buffer.
    ASSERT_TRUE(BuildPipeName(number, pipe, sizeof pipe));
    char want[64];
    std::snprintf(want, sizeof want, "\\\\.\\pipe\\KrvTessa\\0x%08x", number);
    EXPECT_STREQ(pipe, want);
  }
}

TEST(ModelTable, NumbersOutsideTheTableHaveNoNames) {
  char buf[kNameBufferSize];
  // Includes the values bordering the table's two runs, 0xA7 to 0xAF and 0xB4 to 0xB5, and the
  // whole gap between them.
  for (std::uint32_t type : {0x00u, 0x02u, 0xA6u, 0xB0u, 0xB1u, 0xB2u, 0xB3u, 0xB6u, 0xFFu}) {
    std::uint32_t number = type << 24;
    EXPECT_FALSE(BuildServiceName(number, buf, sizeof buf)) << type;
    EXPECT_FALSE(BuildDeviceName(number, buf, sizeof buf)) << type;
    char pipe[kPipeNameBufferSize];
    EXPECT_FALSE(BuildPipeName(number, pipe, sizeof pipe)) << type;
  }
  // Zero can stand for an unknown model because no row uses it as a type.
  EXPECT_EQ(BoardTypeFromName("VRN-9999"), 0u);
  EXPECT_EQ(BoardTypeFromName(""), 0u);
}

TEST(ModelTable, NamesShowBitsTwelveToFifteenAndAShortBufferIsCut) {
  // Board 20 of 0xAA: the number carries 20, the names show 4.
  std::uint32_t number = InstallDeviceNumber({0xAA, 20});
  // 20 is 0x14, so shifting it by 12 sets bit 16 as well as the 4 in bits 12 to 15.
  EXPECT_EQ(number, 0xAA014000u);
  EXPECT_EQ(ServiceNameOf(number), "KrvTessaSvcVRN9681M(4)");
  EXPECT_EQ(DeviceNameOf(number), "Tessa_VRN-9681 M(4)");
  EXPECT_EQ(PipeNameOf(number), "\\\\.\\pipe\\KrvTessa\\0xaa014000");
  EXPECT_EQ(DeviceKeyNameOf(number), "Dev#aa014000");
  char small[8];
  // Cutting still counts as success: eight bytes hold seven characters and the terminator.
  ASSERT_TRUE(BuildServiceName(0xA7000000u, small, sizeof small));
  EXPECT_STREQ(small, "KrvTess");
}

TEST(CommandLine, FirstArgumentSelectsTheRole) {
  struct Case {
    std::vector<std::string> args;
    Role role;
  } cases[] = {
      {{}, Role::kUsage},
      {{"-Install"}, Role::kInstall},
      {{"/install", "-n", "x"}, Role::kInstall},
      {{"-UNINSTALL", "1"}, Role::kUninstall},
      {{"/Uninstall"}, Role::kUninstall},
      {{"-start"}, Role::kNothing},
      {{"/STOP"}, Role::kNothing},
      {{"-help"}, Role::kHelp},
      {{"/HeLp"}, Role::kHelp},
      {{"-x"}, Role::kBadOption},
      {{"/Installer"}, Role::kBadOption},
      {{"a7003000"}, Role::kServiceRun},
      {{"0xA7003000"}, Role::kServiceRun},
  };
  for (const Case& c : cases) {
    // An empty list has no args[0] to print.
    EXPECT_EQ(SelectRole(c.args), c.role) << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

TEST(CommandLine, InstallOptionsStandAnywhereAndTheLastOneWins) {
  InstallOptions o = ParseInstallOptions({"/install", "-n", "vrn-9641", "/b", "3"});
  EXPECT_EQ(o.model_type, 0xA7u);
  EXPECT_EQ(o.board_id, 3u);
  EXPECT_EQ(InstallDeviceNumber(o), 0xA7003000u);

  o = ParseInstallOptions({"-Install", "-B", "7", "-N", "VRN-9661"});
  EXPECT_EQ(InstallDeviceNumber(o), 0xA8007000u);

  // Both options are given twice; the later type 0xB5 and board 9 give 0xB5009000.
  o = ParseInstallOptions({"-Install", "-N", "VRN-9661", "-B", "2", "-n", "GEW-798Y", "-b", "9"});
  EXPECT_EQ(InstallDeviceNumber(o), 0xB5009000u);

  o = ParseInstallOptions({"-Install", "-N", "nonsense", "-B", "1"});
  EXPECT_EQ(o.model_type, 0u);
  EXPECT_EQ(InstallDeviceNumber(o), 0x1000u);

  // An option without its value is ignored.
  o = ParseInstallOptions({"-Install", "-N", "VRN-9641", "-B"});
  EXPECT_EQ(InstallDeviceNumber(o), 0xA7000000u);

  // Values that are no valid board must land at or above the limit, not wrap to a usable id.
  o = ParseInstallOptions({"-Install", "-B", "-1"});
  EXPECT_GE(o.board_id, kBoardIdLimit);
  o = ParseInstallOptions({"-Install", "-B", "99999999999999999999"});
  EXPECT_GE(o.board_id, kBoardIdLimit);
}

TEST(CommandLine, DeviceNumbersAreHexWithOrWithoutPrefix) {
  EXPECT_EQ(ParseDeviceNumber("a7003000"), 0xA7003000u);
  EXPECT_EQ(ParseDeviceNumber("0xA7003000"), 0xA7003000u);
  EXPECT_EQ(ParseDeviceNumber("0XaA014000"), 0xAA014000u);
  EXPECT_EQ(ParseDeviceNumber("zz"), 0u);
  // Nine digits exceed 32 bits and give 0, not the truncated 0xffffffff.
  EXPECT_EQ(ParseDeviceNumber("1ffffffff"), 0u);
}

}  // namespace
}  // namespace simcard::service
