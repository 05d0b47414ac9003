// libKrvZebBasic.so as a host and its tasks link it: its exports, and what
// it tells anyone about the installed devices, over a driver library of
// this test registered in a fresh root.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "mvx/types.h"
#include "platform/registry/registry.h"
#include "tests/basic/core/stub_devices.h"
#include "platform/registry/version_marker.h"
#include "tests/support/exported_names.h"
#include "tests/support/temp_root.h"
#include "zeb/krvzebbasic.h"

namespace {

std::string Library() { return (mvxtest::BinDir() / "libKrvZebBasic.so").string(); }

TEST(ZebLibrary, NmListsTheTenRuntimeFunctionsTheStatementsAndTheClassMembersOnly) {
  bool ok = false;
  const std::set<std::string> exported = mvxtest::ExportedFunctions(Library(), &ok);
  ASSERT_TRUE(ok);
  const std::set<std::string> expected = {
      "ZEB_Initialize", "ZEB_Reset", "ZEB_Mem_Refresh", "ZEB_Mem_SetDevCfg", "ZEB_Basic_Terminal",
      "ZEB_Basic_InitProcess", "ZEB_Basic_ExitProcess", "ZEB_GetBasicInfo", "ZEB_GetDevsInfo",
      "ZEB_GetBasicErrorMessage",
      "ZBAS_WAIT", "ZBAS_CancelWait",
      "ZBAS_WriteVR", "ZBAS_ReadVR", "ZBAS_WriteTable", "ZBAS_ReadTable", "ZBAS_VRToStr", "ZBAS_StrToVR",
      "ZBAS_VRClear", "ZBAS_VRExchange", "ZBAS_VRCopy",
      "ZBAS_StartTask", "ZBAS_StopTask", "ZBAS_StopAllTask", "ZBAS_GetTaskStatus", "ZBAS_PauseTask",
      "ZBAS_ResumeTask",
      "ZBAS_GetFiles", "ZBAS_GetFile", "ZBAS_FileDelete", "ZBAS_FileReName", "ZBAS_FileCopy", "ZBAS_FilesCopy",
      "ZBAS_File_WriteVR", "ZBAS_File_ReadVR", "ZBAS_VRReset", "ZBAS_DoReset",
      "_ZN12CKrvZebBasicC1Ev", "_ZN12CKrvZebBasicC2Ev",  // the default constructor
      "_ZN12CKrvZebBasicaSERKS_",                        // the copy assignment
  };
  EXPECT_EQ(exported, expected);
}

TEST(ZebLibrary, CarriesTheBuildVersionAndItsClassDoesNothing) {
  platform::FileVersion v;
  ASSERT_TRUE(platform::ReadFileVersion(Library(), &v));
  EXPECT_EQ(v, platform::BuildVersion());
  CKrvZebBasic a, b;
  EXPECT_EQ(&(a = b), &a);
  static_assert(sizeof(CKrvZebBasic) == 1);
}

class ZebDevices : public ::testing::Test {
 protected:
  static void Register(std::uint32_t number) { zebcoretest::RegisterStubDevice(number); }
  mvxtest::TempRoot root_;
};

TEST_F(ZebDevices, NoDeviceGivesTheVersionAlone) {
  std::uint32_t count = 99;
  std::int32_t axes = 99;
  char text[5006];
  ASSERT_EQ(ZEB_GetBasicInfo(&count, text, &axes), 0u);
  EXPECT_STREQ(text, "1.0.0");
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(axes, 0);
  std::uint32_t motion = 99, daq = 99;
  EXPECT_EQ(ZEB_GetDevsInfo(nullptr, 0, &motion, &daq), 0u);
  EXPECT_EQ(motion, 0u);
  EXPECT_EQ(daq, 0u);
  EXPECT_EQ(ZEB_GetBasicInfo(nullptr, text, &axes), ZEB_ERR_INVALID_PARAM);
  EXPECT_EQ(ZEB_GetDevsInfo(nullptr, 0, &motion, nullptr), ZEB_ERR_INVALID_PARAM);
}

TEST_F(ZebDevices, LongTextsAreCutToTheirFieldsAndTheListMustHoldEveryDevice) {
  Register(0xA7001000u);
  Register(0xA8003000u);
  std::uint32_t count = 0;
  std::int32_t axes = 0;
  char text[5006];
  ASSERT_EQ(ZEB_GetBasicInfo(&count, text, &axes), 0u);
  EXPECT_STREQ(text, "1.0.0|Tessa_VRN-9641 (M1)|Tessa_VRN-9661 (M3)");
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(axes, 12);

  // Two entries and a guard behind them that nothing may touch.
  std::vector<DevInfo> devs(3);
  std::memset(devs.data(), 0x7E, sizeof(DevInfo) * devs.size());
  std::uint32_t motion = 0, daq = 0;
  EXPECT_EQ(ZEB_GetDevsInfo(devs.data(), 1, &motion, &daq), ZEB_ERR_LIST_TOO_SMALL);
  EXPECT_EQ(motion, 2u);
  ASSERT_EQ(ZEB_GetDevsInfo(devs.data(), 2, &motion, &daq), 0u);
  EXPECT_EQ(daq, 0u);
  const char* models[] = {"Tessa_VRN-9641", "Tessa_VRN-9661"};
  for (int i = 0; i < 2; ++i) {
    const DevInfo& d = devs[i];
    EXPECT_EQ(d.kind, 0);
    EXPECT_STREQ(d.name, models[i]);
    EXPECT_EQ(d.board_id, i == 0 ? 1u : 3u);
    EXPECT_EQ(d.axis_count, 6u);
    EXPECT_EQ(std::string(d.firmware_version), std::string(19, 'a' + 214 % 26));
    EXPECT_STREQ(d.version, "v219") << "218 refused: 219 read instead";
    EXPECT_EQ(std::string(d.service_version), std::string(19, 'a' + 207 % 26));
    EXPECT_EQ(std::string(d.driver_version), std::string(19, 'a' + 208 % 26));
  }
  const auto* guard = reinterpret_cast<const unsigned char*>(&devs[2]);
  for (std::size_t i = 0; i < sizeof(DevInfo); ++i) ASSERT_EQ(guard[i], 0x7E) << i;
}

}  // namespace
