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

// The export listings and the version check read the library as a file at this path, while the
// ZEB_ calls further down run as ordinary function calls in the test process.
std::string Library() { return (mvxtest::BinDir() / "libKrvZebBasic.so").string(); }

// The check runs both ways for ZEB_ names and class members, and one way for statements. An extra
// ZEB_ function fails the set comparison, and a name with neither prefix that is not a listed
// member fails in the loop. An extra ZBAS_ name passes, so a new statement has to be added to the
// list below before its export is guarded.
TEST(ZebLibrary, NmListsTheTenRuntimeFunctionsTheStatementsAndTheClassMembersOnly) {
  bool ok = false;
  const std::set<std::string> exported = mvxtest::ExportedFunctions(Library(), &ok);
  // Stop here if the listing failed. With an empty set the loop over exported names would pass
  // without checking anything, and the later checks would report every name as missing.
  ASSERT_TRUE(ok);
  const std::set<std::string> runtime = {
      "ZEB_Initialize", "ZEB_Reset", "ZEB_Mem_Refresh", "ZEB_Mem_SetDevCfg", "ZEB_Basic_Terminal",
      "ZEB_Basic_InitProcess", "ZEB_Basic_ExitProcess", "ZEB_GetBasicInfo", "ZEB_GetDevsInfo",
      "ZEB_GetBasicErrorMessage",
  };
  // Mangled names of the Itanium C++ ABI: C1 is the complete-object constructor, C2 the
  // base-object one, and both are emitted for one constructor in the source. Exporting anything
  // else of the class, such as a destructor, fails the loop below.
  const std::set<std::string> members = {
      "_ZN12CKrvZebBasicC1Ev", "_ZN12CKrvZebBasicC2Ev",  // the default constructor
      "_ZN12CKrvZebBasicaSERKS_",                        // the copy assignment
  };
  std::set<std::string> functions;
  for (const std::string& name : exported) {
    // rfind with position 0 can match at the start of the name alone, so this is a prefix test and
    // not a search.
    if (name.rfind("ZEB_", 0) == 0) functions.insert(name);
    EXPECT_TRUE(name.rfind("ZEB_", 0) == 0 || name.rfind("ZBAS_", 0) == 0 || members.count(name) != 0) << name;
  }
  // Equality of the two sets catches a missing function and an additional one alike.
  EXPECT_EQ(functions, runtime);
  for (const std::string& name : members) EXPECT_EQ(exported.count(name), 1u) << name;
  // The statements of the runtime core and of communication, tasks and files.
  const std::vector<std::string> statements = {
      "ZBAS_WAIT", "ZBAS_CancelWait",
      "ZBAS_WriteVR", "ZBAS_ReadVR", "ZBAS_WriteTable", "ZBAS_ReadTable", "ZBAS_VRToStr", "ZBAS_StrToVR",
      "ZBAS_VRClear", "ZBAS_VRExchange", "ZBAS_VRCopy",
      "ZBAS_StartTask", "ZBAS_StopTask", "ZBAS_StopAllTask", "ZBAS_GetTaskStatus", "ZBAS_PauseTask",
      "ZBAS_ResumeTask",
      "ZBAS_GetFiles", "ZBAS_GetFile", "ZBAS_FileDelete", "ZBAS_FileReName", "ZBAS_FileCopy", "ZBAS_FilesCopy",
      "ZBAS_File_WriteVR", "ZBAS_File_ReadVR", "ZBAS_VRReset", "ZBAS_DoReset",
      // TCP streams
      "ZBAS_OpenEthernet", "ZBAS_CloseEthernet", "ZBAS_WaitTcp", "ZBAS_TcpStatus", "ZBAS_TcpGetCharsNum",
      "ZBAS_ReadEthernetStream", "ZBAS_ResetEthernetBuffer", "ZBAS_WriteEthernetStream",
      "ZBAS_ReadEthernetStreamVR", "ZBAS_WriteEthernetStreamVR",
      // serial streams
      "ZBAS_OpenComPort", "ZBAS_CloseComPort", "ZBAS_SetComPort", "ZBAS_WriteComStream", "ZBAS_ReadComStream",
      "ZBAS_WriteComStreamVR", "ZBAS_ReadComStreamVR", "ZBAS_ResetComBuffer",
      // Modbus master
      "ZBAS_ModBusOpen", "ZBAS_ModbusClose", "ZBAS_ModbusGetStatus", "ZBAS_ModbusTransfer",
  };
  // Presence is all that is asked here; count on a set gives 0 or 1.
  for (const std::string& name : statements) EXPECT_EQ(exported.count(name), 1u) << name;
}

// The axis statements: the base list, the motion, speed, I/O and error
// statements, and the parameter statements of every row of the cache table.
TEST(ZebLibrary, NmListsEveryAxisStatement) {
  bool ok = false;
  const std::set<std::string> exported = mvxtest::ExportedFunctions(Library(), &ok);
  ASSERT_TRUE(ok);
  // The groups of this list are the terms of the sum checked after it: base list, motion, I/O with
  // speed and errors, positions and status, and pulse width.
  std::vector<std::string> names = {
      "ZBAS_BASEAX", "ZBAS_GetAXIS",
      "ZBAS_MOVEAX", "ZBAS_MOVEABSAX", "ZBAS_MOVEVAX", "ZBAS_HOMEAX", "ZBAS_STOPAX", "ZBAS_STOPEMGAX",
      "ZBAS_SERVOAX", "ZBAS_ADDMOVEAX", "ZBAS_PCHANGEAX", "ZBAS_VCHANGEEX", "ZBAS_VCHANGERATEEX",
      "ZBAS_EXTDRIVERAX", "ZBAS_MOVEJOGAX", "ZBAS_STAAX", "ZBAS_STAABSAX", "ZBAS_STAVAX", "ZBAS_STARTSTAAX",
      "ZBAS_STOPSTAAX", "ZBAS_GEARAX", "ZBAS_PHASEAX", "ZBAS_GANTRYAX", "ZBAS_LPOS", "ZBAS_RESETLTC", "ZBAS_LTC",
      "ZBAS_GetLatchBufferData", "ZBAS_GetLatchBufferStatus", "ZBAS_RESETLTCBUF", "ZBAS_CPOS", "ZBAS_CMP",
      "ZBAS_CMP_AUTO", "ZBAS_CMP_TABLE", "ZBAS_GETCMPFLAG", "ZBAS_GETLTCFLAG", "ZBAS_RESETCMP",
      "ZBAS_WriteDO", "ZBAS_ReadDO", "ZBAS_ReadDI", "ZBAS_VCHANGE", "ZBAS_VCHANGERATE", "ZBAS_GetState",
      "ZBAS_GetCurrentSpeed", "ZBAS_GetErrorAxis", "ZBAS_GetMotionError", "ZBAS_GetSystemError",
      "ZBAS_ClearSystemError", "ZBAS_RESETERR",
      "ZBAS_SetCmdPosition", "ZBAS_SetActualPosition", "ZBAS_CMP_SetDo", "ZBAS_GetCmdPosition",
      "ZBAS_GetActualPosition", "ZBAS_GetMotionIO", "ZBAS_GetMotionStatus",
      "ZBAS_SetCmpPulseWidthEx", "ZBAS_GetCmpPulseWidthEx",
  };
  // Fixes the size of the handwritten part before the table adds to it, so the later total really
  // measures the table rows.
  EXPECT_EQ(names.size(), 57u);  // 2 + 34 + 12 + 7 + 2
// Turns one row into two names: # makes a string of the argument and the adjacent literals join,
// so a setter SetX gives "ZBAS_SetX". The comma keeps both pushes in one statement, and the
// semicolon is part of the macro because the row itself becomes the statement.
#define ZEB_LIBRARY_TEST_NAMES(setter, getter) names.push_back("ZBAS_" #setter), names.push_back("ZBAS_" #getter);
// A row whose writer is None expands to nothing, so it adds no names and is not among the 119
// counted below.
#define ZEB_LIBRARY_TEST_NAMES_None(setter, getter)
// The aliases send each other writer kind to the same macro. A new kind in the table needs an
// alias here, or its row leaves an unknown name behind and the test does not compile.
#define ZEB_LIBRARY_TEST_NAMES_F32 ZEB_LIBRARY_TEST_NAMES
#define ZEB_LIBRARY_TEST_NAMES_F32Unchecked ZEB_LIBRARY_TEST_NAMES
#define ZEB_LIBRARY_TEST_NAMES_I32 ZEB_LIBRARY_TEST_NAMES
#define ZEB_LIBRARY_TEST_NAMES_I16 ZEB_LIBRARY_TEST_NAMES
#define ZEB_LIBRARY_TEST_NAMES_Signed ZEB_LIBRARY_TEST_NAMES
#define ZEB_LIBRARY_TEST_NAMES_CacheOnly ZEB_LIBRARY_TEST_NAMES
// The row macro pastes its writer column onto the prefix to choose one of the macros above and
// ignores the other columns but setter and getter. It must be defined before the include, which
// expands the rows right inside this function body.
#define ZEB_AXIS_PARAM(offset, type, property, setter, getter, writer, reader, special, keyword, keyword2) \
  ZEB_LIBRARY_TEST_NAMES_##writer(setter, getter)
#include "basic/core/axis_params.def"
#undef ZEB_AXIS_PARAM
  // 119 rows with a setter and a getter give 57 + 238 = 295 names. Adding such a row to the table
  // means changing this number too.
  EXPECT_EQ(names.size(), 57u + 2 * 119);
  for (const std::string& name : names) EXPECT_EQ(exported.count(name), 1u) << name;
  // Path link, cam tables and the group's PWM.
  for (const char* name : {"ZBAS_PathLinkInitial", "ZBAS_PathLinkBegin", "ZBAS_PathLinkEnd", "ZBAS_PathLinkStop",
                           "ZBAS_PathLinkSetProcBuffer", "ZBAS_PathLinkGetBufState", "ZBAS_PathLinkStatus",
                           "ZBAS_PathLinkResetBuffer", "ZBAS_PathLinkGetReadyData", "ZBAS_DownLoadCamTable",
                           "ZBAS_CamTableConfig", "ZBAS_CamInAxis", "ZBAS_SetPWMLinkVelEn", "ZBAS_GetPWMLinkVelEn",
                           "ZBAS_SetPWMMonitorMode", "ZBAS_GetPWMMonitorMode", "ZBAS_SetPWMRefVel",
                           "ZBAS_GetPWMRefVel"}) {
    // These 18 names are checked apart from the vector, so they do not count in the total above.
    EXPECT_EQ(exported.count(name), 1u) << name;
  }
}

// The group and path statements, the group speeds and the tangent.
TEST(ZebLibrary, NmListsEveryGroupAndPathStatement) {
  bool ok = false;
  const std::set<std::string> exported = mvxtest::ExportedFunctions(Library(), &ok);
  ASSERT_TRUE(ok);
  // No count guards this list, so a name taken out of it is simply no longer checked.
  const std::vector<std::string> names = {
      "ZBAS_LINE", "ZBAS_LINEABS", "ZBAS_PTP", "ZBAS_PTPABS", "ZBAS_CIRC", "ZBAS_CIRCABS", "ZBAS_CIRC_3P",
      "ZBAS_CIRCABS_3P", "ZBAS_CIRC_A", "ZBAS_CIRCABS_A", "ZBAS_HELIX", "ZBAS_HELIXABS", "ZBAS_HELIX_3P",
      "ZBAS_HELIXABS_3P", "ZBAS_HELIX_A", "ZBAS_HELIXABS_A",
      "ZBAS_PATHBEGIN", "ZBAS_PATHEND", "ZBAS_PATHRESET", "ZBAS_PATHDelay", "ZBAS_SetMergeMod",
      "ZBAS_GPPAUSEMOTION", "ZBAS_GPRESUMEMOTION", "ZBAS_GpSetSpdFwd", "ZBAS_GpGetSpdFwd", "ZBAS_GetRefPlane",
      "ZBAS_PathStatus",
      "ZBAS_SetGroupSpeed", "ZBAS_SetGroupStartSpeed", "ZBAS_SetGroupAcc", "ZBAS_SetGroupDec",
      "ZBAS_SetGroupJerk", "ZBAS_GetGroupSpeed", "ZBAS_GetGroupStartSpeed", "ZBAS_GetGroupAcc",
      "ZBAS_GetGroupDec", "ZBAS_GetGroupJerk", "ZBAS_GetGroupCurrentSpeed", "ZBAS_GetGroupState",
      "ZBAS_TANGENTAX",
  };
  for (const std::string& name : names) EXPECT_EQ(exported.count(name), 1u) << name;
}

TEST(ZebLibrary, CarriesTheBuildVersionAndItsClassDoesNothing) {
  platform::FileVersion v;
  // The version is read out of the library file, so a file left over from another build shows up
  // here.
  ASSERT_TRUE(platform::ReadFileVersion(Library(), &v));
  EXPECT_EQ(v, platform::BuildVersion());
  CKrvZebBasic a, b;
  // The assignment must return the left operand itself, not a copy, hence the comparison of
  // addresses.
  EXPECT_EQ(&(a = b), &a);
  // One byte is the size of an empty class. A virtual function or a larger data member would
  // change the layout that hosts are compiled against, and this stops the build.
  static_assert(sizeof(CKrvZebBasic) == 1);
}

// gtest makes a new fixture object for each test, so each one starts with its own root and sees
// just the devices it registers itself.
class ZebDevices : public ::testing::Test {
 protected:
  static void Register(std::uint32_t number) { zebcoretest::RegisterStubDevice(number); }
  mvxtest::TempRoot root_;
};

TEST_F(ZebDevices, NoDeviceGivesTheVersionAlone) {
  // The outputs start at 99 so that a 0 afterwards proves the call wrote it.
  std::uint32_t count = 99;
  std::int32_t axes = 99;
  // The call is given no buffer length, so the caller has to provide an array large enough for the
  // text.
  char text[5006];
  ASSERT_EQ(ZEB_GetBasicInfo(&count, text, &axes), 0u);
  EXPECT_STREQ(text, "1.0.0");
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(axes, 0);
  std::uint32_t motion = 99, daq = 99;
  // With no devices a null list of capacity 0 is enough, and the call succeeds.
  EXPECT_EQ(ZEB_GetDevsInfo(nullptr, 0, &motion, &daq), 0u);
  EXPECT_EQ(motion, 0u);
  EXPECT_EQ(daq, 0u);
  // A null output pointer is refused with an error code, here the device count and below the DAQ
  // count, while the null list above was accepted.
  EXPECT_EQ(ZEB_GetBasicInfo(nullptr, text, &axes), ZEB_ERR_INVALID_PARAM);
  EXPECT_EQ(ZEB_GetDevsInfo(nullptr, 0, &motion, nullptr), ZEB_ERR_INVALID_PARAM);
}

TEST_F(ZebDevices, LongTextsAreCutToTheirFieldsAndTheListMustHoldEveryDevice) {
  // The digits behind the model byte come back as the board number: 0xA7001000 is listed as M1
  // with board_id 1, 0xA8003000 as M3 with board_id 3.
  Register(0xA7001000u);
  Register(0xA8003000u);
  std::uint32_t count = 0;
  std::int32_t axes = 0;
  char text[5006];
  ASSERT_EQ(ZEB_GetBasicInfo(&count, text, &axes), 0u);
  // The version comes first, and each device is put behind its own separator.
  EXPECT_STREQ(text, "1.0.0|Tessa_VRN-9641 (M1)|Tessa_VRN-9661 (M3)");
  EXPECT_EQ(count, 2u);
  // Six axes on each of the two devices.
  EXPECT_EQ(axes, 12);

  // Two entries and a guard behind them that nothing may touch.
  std::vector<DevInfo> devs(3);
  // A fill other than zero also shows that the call ends its strings itself: there is no zero byte
  // in the buffer to end them by chance.
  std::memset(devs.data(), 0x7E, sizeof(DevInfo) * devs.size());
  std::uint32_t motion = 0, daq = 0;
  // The list is too short by one, yet the motion count is still written, so a caller can learn the
  // size needed and call again.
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
    // The expected letters come from the remainder by 26: 214 gives 6 and so 'g', 207 gives 25 and
    // 'z', 208 gives 0 and 'a'. Different letters show that no two of these fields are filled from
    // the same source. Each text is cut to 19 characters and still terminated.
    EXPECT_EQ(std::string(d.firmware_version), std::string(19, 'a' + 214 % 26));
    EXPECT_STREQ(d.version, "v219") << "218 refused: 219 read instead";
    EXPECT_EQ(std::string(d.service_version), std::string(19, 'a' + 207 % 26));
    EXPECT_EQ(std::string(d.driver_version), std::string(19, 'a' + 208 % 26));
  }
  const auto* guard = reinterpret_cast<const unsigned char*>(&devs[2]);
  // Compares byte by byte and stops at the first change, printing its offset in the guard entry.
  for (std::size_t i = 0; i < sizeof(DevInfo); ++i) ASSERT_EQ(guard[i], 0x7E) << i;
}

}  // namespace
