// libKRVMOT.so as applications get it: every export of the table present,
// devices opened through drivers next to the library, and nothing loaded
// from anywhere else.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "api/front/driver_table.h"
#include "mvx/devices.h"
#include "platform/registry/version_marker.h"
#include "tests/api/front/front_support.h"
#include "tests/support/exported_names.h"
#include "tests/support/wait.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Library() { return (mvxtest::BinDir() / "libKRVMOT.so").string(); }

TEST(KrvmotLibrary, NmListsEveryExportOfTheTable) {
  bool ok = false;
  const std::set<std::string> exported = mvxtest::ExportedFunctions(Library(), &ok);
  ASSERT_TRUE(ok);
  std::set<std::string> expected(std::begin(mvx::front::kDriverFuncNames), std::end(mvx::front::kDriverFuncNames));
  expected.insert("Mvx_GetAddress");
  expected.insert("Mvx_GetErrorMessage");
  EXPECT_EQ(expected.size(), 346u);
  // Exports that are not built yet (this list must shrink as they arrive).
  const std::set<std::string> not_yet_built = {};
  // The G-code interpreter's exports, the DXF conversion with them.
  const char* const gcode_exports[] = {
      "Mvx_GmOpen", "Mvx_GmClose", "Mvx_GmCommand", "Mvx_GmGetState", "Mvx_GmLoadJob", "Mvx_GmLoadJobText",
      "Mvx_GmUploadJob", "Mvx_GmResetJob", "Mvx_GmRemoveAxisFromSystem", "Mvx_GmSetPoint", "Mvx_GmSetPointF",
      "Mvx_GmGetPoint", "Mvx_GmGetPointF", "Mvx_GmResetPoint", "Mvx_GmLoadPoint", "Mvx_GmSavePoint",
      "Mvx_GmSetCompensationRadius", "Mvx_GmGetCompensationRadius", "Mvx_GmSetCurrentCompensationRadius",
      "Mvx_GmGetCurrentCompensationRadius", "Mvx_GmSetToolLengthOffset", "Mvx_GmGetToolLengthOffset",
      "Mvx_GmSetCurrentToolLengthOffset", "Mvx_GmGetCurrentToolLengthOffset", "Mvx_GmSetMacro",
      "Mvx_GmGetMacro", "Mvx_GmGetMacroArray", "Mvx_GmSetPreMotionCustomFunctionTovik",
      "Mvx_GmSetPreCustomFunction", "Mvx_GmSetFinalCustomFunction", "Mvx_GmSetExtDoFunction",
      "Mvx_GmSetExtDiFunction", "Mvx_GmSetBreakPoint", "Mvx_GmAddBreakPoint", "Mvx_GmRemoveBreakPoint",
      "Mvx_GmClearBreakPoint", "Mvx_GmSetFeedRateRatio", "Mvx_GmSetSpindleRatio", "Mvx_GmSetJogRatio",
      "Mvx_GmGetFeedRateRatio", "Mvx_GmSetFastFeedRateRatio", "Mvx_GmGetFastFeedRateRatio",
      "Mvx_GmSetFeedRate", "Mvx_GmGetFeedRate", "Mvx_GmSetFastFeedRate", "Mvx_GmGetFastFeedRate",
      "Mvx_GmSetOptionPause", "Mvx_GmGetOptionPause", "Mvx_GmSetOptionSkip", "Mvx_GmGetOptionSkip",
      "Mvx_GmSetModuleRange", "Mvx_GmGetModuleRange", "Mvx_GmGetCurrentRow", "Mvx_GmGetErrorRow",
      "Mvx_GmGetCurrentCommand", "Mvx_GmGetCurrentFeedRate", "Mvx_GmGetError", "Mvx_GmGetErrorMessage",
      "Mvx_GmGetPattern", "Mvx_GmGetCurrentCoordinateSystem", "Mvx_GmDxfToGCodeTextEx", "Mvx_GmDxfToGCodeText",
      "Mvx_GmDxfToGCodeFileEx", "Mvx_GmDxfToGCodeFile"
  };
  EXPECT_EQ(sizeof gcode_exports / sizeof gcode_exports[0], 64u);
  for (const char* name : gcode_exports) EXPECT_EQ(exported.count(name), 1u) << name;
  for (const auto& name : expected) {
    if (not_yet_built.count(name)) {
      EXPECT_EQ(exported.count(name), 0u) << name << " is built now: drop it from not_yet_built";
    } else {
      EXPECT_EQ(exported.count(name), 1u) << name;
    }
  }
}

TEST(KrvmotLibrary, CarriesTheBuildVersion) {
  platform::FileVersion v;
  ASSERT_TRUE(platform::ReadFileVersion(Library(), &v));
  EXPECT_EQ(v, platform::BuildVersion());
}

class KrvmotOpen : public fronttest::FrontTest {};

TEST_F(KrvmotOpen, OpensThroughADriverNextToTheLibrary) {
  fronttest::RegisterDriver(0xA7001000u, "MvxStubFull.DLL");
  MvxHandle h = nullptr;
  ASSERT_EQ(Mvx_DevOpen(0xA7001000u, &h), MVX_SUCCESS);
  full_->result = 0x10000003u;
  EXPECT_EQ(Mvx_AxOpen(h, 3, reinterpret_cast<MvxHandle*>(&h)), 0x10000003u);
  EXPECT_STREQ(full_->last_name, "Mvx_AxOpen");
  full_->result = MVX_SUCCESS;
  EXPECT_EQ(Mvx_DevClose(&h), MVX_SUCCESS);
  EXPECT_EQ(full_->dev_closes, 1);
}

// A device key that names the front itself as its driver is refused like a
// library that cannot be loaded, instead of an open that calls itself
// without end; other devices go on opening.
TEST_F(KrvmotOpen, KeyNamingTheFrontItselfIsRefused) {
  fronttest::RegisterDriver(0xA7002000u, "KRVMOT.DLL");
  fronttest::RegisterDriver(0xA7001000u, "MvxStubFull.DLL");
  for (int attempt = 0; attempt < 2; ++attempt) {
    MvxHandle h = reinterpret_cast<MvxHandle>(0x1234);
    EXPECT_EQ(Mvx_DevOpen(0xA7002000u, &h), MVX_ERR_FAILED_LOAD_DLL);
    EXPECT_EQ(h, reinterpret_cast<MvxHandle>(0x1234));
  }
  MvxHandle h = nullptr;
  ASSERT_EQ(Mvx_DevOpen(0xA7001000u, &h), MVX_SUCCESS);
  EXPECT_EQ(Mvx_DevClose(&h), MVX_SUCCESS);
  // The same for the key of board type 0x60, whose driver lists its own
  // devices: the front is not asked to list itself, and the key adds
  // nothing to the list.
  fronttest::RegisterDriver(0x60000000u, "KRVMOT.DLL");
  DeviceListEntry list[4] = {};
  uint32_t count = 99;
  EXPECT_EQ(Mvx_GetAvailableDevs(list, 4, &count), MVX_SUCCESS);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(list[0].device_number, 0xA7001000u);
}

// A driver's calls to its own exports stay inside it, although the front in
// the same process exports every one of those names: called with a null
// handle, the stub's own Mvx_AxResetError answers the stub's result where
// the front's forwarder would answer 0x80000005. The same stub linked
// without the driver options shows what the options prevent.
TEST_F(KrvmotOpen, DriverCallsToItsOwnExportsStayInside) {
  auto call_own = [](const char* lib) -> MvxErrorCode {
    std::string path = (mvxtest::BinDir() / ("lib" + std::string(lib) + ".so")).string();
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) return 0xDEADu;
    auto fn = reinterpret_cast<MvxErrorCode (*)()>(dlsym(h, "MvxStub_CallOwn"));
    return fn ? fn() : 0xDEADu;
  };
  full_->result = 0x10000004u;
  EXPECT_EQ(call_own("MvxStubFull"), 0x10000004u);
  EXPECT_STREQ(full_->last_name, "Mvx_AxResetError");
  EXPECT_EQ(call_own("MvxStubPlain"), MVX_ERR_INVALID_HANDLE);
}

// A copy of a working driver planted outside the library's directory, named
// in every way the registry could name it, reachable by the working
// directory and by the library search path.
fs::path PlantDriver(const fs::path& dir) {
  fs::path planted = dir / "libMvxPlanted.so";
  fs::copy_file(mvxtest::BinDir() / "libMvxStubFull.so", planted, fs::copy_options::overwrite_existing);
  return planted;
}

void ExpectNothingPlantedLoads(const fs::path& dir) {
  fs::path planted = dir / "libMvxPlanted.so";
  std::string rel = fs::relative(dir, mvxtest::BinDir()).string();
  const std::string names[] = {"MvxPlanted.DLL", planted.string(), rel + "/MvxPlanted.DLL", "./MvxPlanted.DLL",
                               rel + "\\MvxPlanted.DLL"};
  uint32_t n = 0xA7001000u;
  for (const auto& name : names) {
    if (name.size() >= MVX_DRIVER_NAME_MAX) continue;  // refused earlier, as too long
    fronttest::RegisterDriver(n, name);
    MvxHandle h = nullptr;
    EXPECT_EQ(Mvx_DevOpen(n, &h), MVX_ERR_FAILED_LOAD_DLL) << name;
    n += 0x1000;
  }
}

TEST(KrvmotPlanted, LibraryOutsideTheOwnDirectoryIsNeverLoaded) {
  mvxtest::TempRoot root;
  PlantDriver(root.path());
  fs::path old = fs::current_path();
  fs::current_path(root.path());
  ExpectNothingPlantedLoads(root.path());
  fs::current_path(old);
}

// The loader reads the library search path when a process starts, so the
// case runs again in a child process of this program started with the
// search path holding the planted copy; the child runs this same case and
// takes the branch of the child.
constexpr char kPlantedDirVariable[] = "MVX_FRONT_TEST_PLANTED_DIR";

TEST(KrvmotPlanted, LibraryOnTheSearchPathIsNeverLoaded) {
  if (const char* dir = std::getenv(kPlantedDirVariable)) {
    mvxtest::TempRoot root;
    ExpectNothingPlantedLoads(dir);
    // Tells the parent that the case ran here, not merely a program that
    // matched no case.
    std::ofstream(fs::path(dir) / "child-ran") << "ran\n";
    return;
  }
  mvxtest::TempRoot root;
  PlantDriver(root.path());
  const std::string self = (mvxtest::BinDir() / "api_front_library_tests").string();
  const std::string filter = "--gtest_filter=KrvmotPlanted.LibraryOnTheSearchPathIsNeverLoaded";
  std::vector<std::string> env_text = {"LD_LIBRARY_PATH=" + root.path().string(),
                                       std::string(kPlantedDirVariable) + "=" + root.path().string()};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("LD_LIBRARY_PATH=", 0) != 0 && entry.rfind(std::string(kPlantedDirVariable) + "=", 0) != 0) {
      env_text.push_back(entry);
    }
  }
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = self, arg1 = filter;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  // Bounded: a child that hangs is killed and reaped, and the case fails.
  int status = 0;
  const bool ended = mvxtest::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                                        std::chrono::seconds(120), std::chrono::milliseconds(5));
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "the child did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(fs::exists(root.path() / "child-ran"));
}

}  // namespace
