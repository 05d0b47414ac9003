// The installed copy of the library, as applications use it: what
// `cmake --install` laid out in the scratch prefix (libraries, programs,
// headers, README and docs, examples, package files), and, built outside
// the tree against that copy (through the CMake package and through
// pkg-config), the first example in C and in C++, a program written from
// the prefix alone, and the BASIC task of example 06 beside the installed
// task host, each run against a card whose installed service runs in a
// fresh root.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#include "platform/registry/version_marker.h"
#include "tests/e2e/service_support.h"
#include "tests/e2e/zeb_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kPrefix = MVX_SDK_PREFIX;
const fs::path kLibDir = kPrefix / MVX_SDK_LIBDIR;
const fs::path kBinDir = kPrefix / MVX_SDK_BINDIR;
const std::string kVersion = MVX_PROJECT_VERSION;
const std::string kMajor = MVX_PROJECT_VERSION_MAJOR;

constexpr std::uint32_t kCard = 0xA7000000;
const char kService[] = "KrvTessaSvcVRN9641M(0)";

// The version texts that the driver answers: four parts, each with a dot.
std::string VersionText() {
  const platform::FileVersion v = platform::BuildVersion();
  return std::to_string(v.major) + "." + std::to_string(v.minor & 0xFFu) + "." + std::to_string(v.build) + "." +
         std::to_string(v.revision & 0xFFu) + ".";
}

// libName.so -> libName.so.<major> -> libName.so.<version>, the last one a file.
void ExpectVersionedLibrary(const std::string& name) {
  const fs::path plain = kLibDir / ("lib" + name + ".so");
  const fs::path soname = kLibDir / ("lib" + name + ".so." + kMajor);
  const fs::path full = kLibDir / ("lib" + name + ".so." + kVersion);
  ASSERT_TRUE(fs::is_symlink(plain)) << plain;
  EXPECT_EQ(fs::read_symlink(plain), soname.filename()) << plain;
  ASSERT_TRUE(fs::is_symlink(soname)) << soname;
  EXPECT_EQ(fs::read_symlink(soname), full.filename()) << soname;
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(full))) << full;
  platform::FileVersion v;
  ASSERT_TRUE(platform::ReadFileVersion(plain.string(), &v)) << plain;
  EXPECT_EQ(v, platform::BuildVersion()) << plain;
}

std::set<std::string> HeaderNames(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".h") names.insert(e.path().filename().string());
  }
  return names;
}

TEST(SdkInstall, LaysOutLibrariesProgramsHeadersAndPackageFiles) {
  // The version markers carry the project version.
  const platform::FileVersion v = platform::BuildVersion();
  EXPECT_EQ(std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build), kVersion);

  // The front and the driver library side by side, with versioned names.
  ExpectVersionedLibrary("KRVMOT");
  ExpectVersionedLibrary("KrvTessa");
  ExpectVersionedLibrary("KrvZebBasic");
  // The DAQ library the runtime loads by its plain name from beside itself.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(kLibDir / "liblyndaq.so"))) << kLibDir;

  // The service program, the program it starts and the tools.
  for (const char* program : {"KrvSimtrakSvc", "Simbolt", "zebhost", "mvxreg", "mvxsc", "mvxwheel"}) {
    const fs::path p = kBinDir / program;
    ASSERT_TRUE(fs::is_regular_file(p)) << p;
    EXPECT_NE(fs::status(p).permissions() & fs::perms::owner_exec, fs::perms::none) << p;
  }
  platform::FileVersion service;
  ASSERT_TRUE(platform::ReadFileVersion((kBinDir / "KrvSimtrakSvc").string(), &service));
  EXPECT_EQ(service, v);

  // Every public header, as it is in the source tree.
  const fs::path include = kPrefix / MVX_SDK_INCLUDEDIR / "mvx";
  const std::set<std::string> headers = HeaderNames(MVX_SDK_HEADERS);
  EXPECT_EQ(HeaderNames(include), headers);
  for (const std::string& h : headers) {
    EXPECT_EQ(svctest::ReadAll(include / h), svctest::ReadAll(fs::path(MVX_SDK_HEADERS) / h)) << h;
  }
  const fs::path zeb = kPrefix / MVX_SDK_INCLUDEDIR / "zeb" / "krvzebbasic.h";
  EXPECT_TRUE(fs::is_regular_file(zeb)) << zeb;
  EXPECT_EQ(svctest::ReadAll(zeb), svctest::ReadAll(fs::path(MVX_SDK_HEADERS) / ".." / "zeb" / "krvzebbasic.h"));

  // The examples, as they are in the tree, without the main job and the
  // tree's build file.
  const fs::path examples = kPrefix / MVX_SDK_DOCDIR / "examples";
  std::set<std::string> expected, installed;
  for (const auto& e : fs::directory_iterator(MVX_SDK_EXAMPLES)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name != "CMakeLists.txt") expected.insert(name);
  }
  for (const auto& e : fs::directory_iterator(examples)) installed.insert(e.path().filename().string());
  EXPECT_EQ(installed, expected);
  EXPECT_TRUE(expected.count("01_move_axis.c")) << MVX_SDK_EXAMPLES;
  for (const std::string& name : expected) {
    EXPECT_EQ(svctest::ReadAll(examples / name), svctest::ReadAll(fs::path(MVX_SDK_EXAMPLES) / name)) << name;
  }

  // The README and the pages of docs/, as in the tree, so that the
  // README's links to docs/ and examples/ hold in the prefix.
  const fs::path doc = kPrefix / MVX_SDK_DOCDIR;
  EXPECT_EQ(svctest::ReadAll(doc / "README.md"), svctest::ReadAll(fs::path(MVX_SDK_SOURCE) / "README.md"));
  std::set<std::string> pages, installed_pages;
  for (const auto& e : fs::directory_iterator(fs::path(MVX_SDK_SOURCE) / "docs")) {
    if (e.path().extension() == ".md") pages.insert(e.path().filename().string());
  }
  for (const auto& e : fs::directory_iterator(doc / "docs")) installed_pages.insert(e.path().filename().string());
  EXPECT_EQ(installed_pages, pages);
  EXPECT_TRUE(pages.count("tools.md"));
  for (const std::string& page : pages) {
    EXPECT_EQ(svctest::ReadAll(doc / "docs" / page), svctest::ReadAll(fs::path(MVX_SDK_SOURCE) / "docs" / page)) << page;
  }

  // The package files name the same version, for the motion API and for
  // the runtime.
  const std::string pc = svctest::ReadAll(kLibDir / "pkgconfig" / "mvx.pc");
  EXPECT_NE(pc.find("\nVersion: " + kVersion + "\n"), std::string::npos) << pc;
  EXPECT_NE(pc.find("-lKRVMOT"), std::string::npos) << pc;
  const std::string zeb_pc = svctest::ReadAll(kLibDir / "pkgconfig" / "krvzebbasic.pc");
  EXPECT_NE(zeb_pc.find("\nVersion: " + kVersion + "\n"), std::string::npos) << zeb_pc;
  EXPECT_NE(zeb_pc.find("-lKrvZebBasic"), std::string::npos) << zeb_pc;
  EXPECT_TRUE(fs::is_regular_file(kLibDir / "cmake" / "mvx" / "mvxConfig.cmake"));
  const std::string targets = svctest::ReadAll(kLibDir / "cmake" / "mvx" / "mvxTargets.cmake");
  EXPECT_NE(targets.find("mvx::KRVMOT"), std::string::npos);
  EXPECT_NE(targets.find("mvx::KrvZebBasic"), std::string::npos);
  const std::string version_file = svctest::ReadAll(kLibDir / "cmake" / "mvx" / "mvxConfigVersion.cmake");
  EXPECT_NE(version_file.find("\"" + kVersion + "\""), std::string::npos);
}

// One program of the application project, by the way it was built.
struct App {
  const char* build;  // the directory under the scratch area
  const char* name;
};
void PrintTo(const App& app, std::ostream* os) { *os << app.build << "/" << app.name; }

class SdkApp : public ::testing::TestWithParam<App> {
 protected:
  mvxtest::TempRoot root_;
};

TEST_P(SdkApp, ListsTheDevicesAndMovesAnAxisOfARunningCard) {
  const fs::path app = fs::path(MVX_SDK_APPS) / GetParam().build / GetParam().name;
  ASSERT_TRUE(fs::is_regular_file(app)) << app;
  // The installed service program installs the card, so its service record
  // names the installed program.
  const std::string installed_service = (kBinDir / "KrvSimtrakSvc").string();
  svctest::RunningCard card("VRN-9641", 0, kCard, kService, installed_service);
  ASSERT_TRUE(card.running());
  std::error_code ec;
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(card.pid()) + "/exe", ec), fs::path(installed_service));

  const svctest::RunResult r = svctest::Run(app.string(), {"0xa7000000"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("device 0xa7000000 Tessa_VRN-9641 (M0)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("driver version " + VersionText() + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("service version " + VersionText() + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("axis 0 moved to 1000.0\n"), std::string::npos) << r.out;
  EXPECT_EQ(card.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Builds, SdkApp,
                         ::testing::Values(App{"cmake-apps", "example_01_move_axis"},
                                           App{"cmake-apps", "example_01_move_axis_cpp"},
                                           App{"pkg-config-apps", "example_01_move_axis"},
                                           App{"pkg-config-apps", "example_01_move_axis_cpp"}),
                         [](const ::testing::TestParamInfo<App>& info) {
                           return std::string(info.param.build[0] == 'c' ? "CMakePackage_" : "PkgConfig_") +
                                  (std::string(info.param.name).ends_with("_cpp") ? "Cpp" : "C");
                         });

// The program written from the prefix alone: an axis and a group waited
// for by motion event, a G-code job paused, resumed and stopped.
class SdkPrefixProgram : public ::testing::TestWithParam<const char*> {
 protected:
  mvxtest::TempRoot root_;
};

TEST_P(SdkPrefixProgram, WaitsByEventsAndStepsAJobThroughItsCommands) {
  const fs::path app = fs::path(MVX_SDK_APPS) / GetParam() / "prefix_program";
  ASSERT_TRUE(fs::is_regular_file(app)) << app;
  svctest::RunningCard card("VRN-9641", 0, kCard, kService, (kBinDir / "KrvSimtrakSvc").string());
  ASSERT_TRUE(card.running());
  const svctest::RunResult r = svctest::Run(app.string(), {"0xa7000000"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* line : {"axis 2 done\n", "group done\n", "XQ: state 3\n", "PS: state 5\n", "RE: state 3\n",
                           "ST: state 2\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
  EXPECT_EQ(card.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Builds, SdkPrefixProgram, ::testing::Values("cmake-apps", "pkg-config-apps"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param[0] == 'c' ? "CMakePackage" : "PkgConfig");
                         });

// Example 06 built from the prefix, beside the installed task host started
// on the installed example's device configuration, as the example's own
// comment tells a user to run it.
class SdkTask : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { zebtest::RemoveGlobalNames(); }
  void TearDown() override { zebtest::RemoveGlobalNames(); }
  mvxtest::TempRoot root_;
};

TEST_P(SdkTask, MovesItsBaseAxesBesideTheInstalledHost) {
  const fs::path app = fs::path(MVX_SDK_APPS) / GetParam() / "example_06_basic_task";
  ASSERT_TRUE(fs::is_regular_file(app)) << app;
  svctest::RunningCard card("VRN-9641", 0, kCard, kService, (kBinDir / "KrvSimtrakSvc").string());
  ASSERT_TRUE(card.running());
  std::unique_ptr<zebtest::Host> host;
  const fs::path config = kPrefix / MVX_SDK_DOCDIR / "examples" / "06_basic_devices.xml";
  ASSERT_EQ(zebtest::StartHost(&host, config.string(), (kBinDir / "zebhost").string()), "ZEB_Initialize: 0x00000000");
  // An open that met a held-off firmware fails the attachment: run again.
  const svctest::RunResult r = zebtest::RunSteadyTask(app.string());
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "axis 0 moved from 0.000 to 5.000\naxis 1 moved from 0.000 to 10.000\n");
  host->CloseInput();
  EXPECT_EQ(host->Wait(), 0) << host->Output();
  EXPECT_EQ(card.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Builds, SdkTask, ::testing::Values("cmake-apps", "pkg-config-apps"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param[0] == 'c' ? "CMakePackage" : "PkgConfig");
                         });

}  // namespace
