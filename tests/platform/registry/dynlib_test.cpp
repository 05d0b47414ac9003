/*
 * Checks how a library name becomes a file name, and that loading is confined to the directory of
 * the module holding a given address. The loads pass the address of kAnchor, an object of the test
 * program, so libraries are sought beside the program. The handle from a load then goes to the
 * export lookup and to the module check. The MvxDynTest and MvxDynDep libraries must already be in
 * that directory.
 */
#include "platform/registry/dynlib.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

// An object of this program: the anchor whose directory is bin/.
const int kAnchor = 0;

TEST(DynLib, NameMapping) {
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {
      {"KrvTessa.DLL", "libKrvTessa.so"}, {"KrvTessa.dll", "libKrvTessa.so"}, {"KrvTessa.Dll", "libKrvTessa.so"},
      {"KrvTessa", "libKrvTessa.so"},     {"a.b.DLL", "liba.b.so"},           {"..", "lib...so"},
      {"", ""},                           {".DLL", ""},                       {"../x.DLL", ""},
      {"/tmp/x.DLL", ""},                 {"dir\\x.DLL", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::SharedObjectFileName(c.name), c.file) << c.name;
  // The explicit length of 7 keeps the embedded NUL in the string; built from the bare literal it
  // would end after "a" and be an acceptable name.
  EXPECT_EQ(platform::SharedObjectFileName(std::string("a\0b.DLL", 7)), "");
}

TEST(DynLib, OwnDirectoryIsTheProgramsDirectory) {
  EXPECT_EQ(fs::path(platform::ModuleDirectoryOf(&kAnchor)), mvxtest::BinDir());
}

TEST(DynLib, LoadsFromOwnDirectoryAndResolvesExactNames) {
  for (const char* name : {"MvxDynTest.DLL", "MvxDynTest.dll", "MvxDynTest"}) {
    auto r = platform::LoadLibraryNextTo(&kAnchor, name);
    ASSERT_NE(r.handle, nullptr) << name << ": " << r.error;
    auto fn = reinterpret_cast<int (*)()>(platform::FindExport(r.handle, "MvxDynTestValue"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 41);
    EXPECT_EQ(platform::FindExport(r.handle, "mvxdyntestvalue"), nullptr);
    EXPECT_EQ(platform::FindExport(r.handle, "MvxDynTestMissing"), nullptr);
  }
  // File names are case-sensitive; only the extension is not.
  EXPECT_EQ(platform::LoadLibraryNextTo(&kAnchor, "mvxdyntest.DLL").handle, nullptr);
}

TEST(DynLib, TellsWhetherALibraryIsTheModuleOfAnAddress) {
  auto r = platform::LoadLibraryNextTo(&kAnchor, "MvxDynTest.DLL");
  ASSERT_NE(r.handle, nullptr) << r.error;
  void* fn = platform::FindExport(r.handle, "MvxDynTestValue");
  ASSERT_NE(fn, nullptr);
  EXPECT_TRUE(platform::IsModuleContaining(r.handle, fn));
  EXPECT_FALSE(platform::IsModuleContaining(r.handle, &kAnchor));
  auto dep = platform::LoadLibraryNextTo(&kAnchor, "MvxDynDep.DLL");
  ASSERT_NE(dep.handle, nullptr) << dep.error;
  // The function lives in MvxDynTest, which MvxDynDep depends on; a dependency's address does not
  // count as the library's own.
  EXPECT_FALSE(platform::IsModuleContaining(dep.handle, fn));
  EXPECT_FALSE(platform::IsModuleContaining(nullptr, fn));
}

TEST(DynLib, ExportsOfDependenciesDoNotCount) {
  auto r = platform::LoadLibraryNextTo(&kAnchor, "MvxDynDep.DLL");
  ASSERT_NE(r.handle, nullptr) << r.error;
  auto own = reinterpret_cast<int (*)()>(platform::FindExport(r.handle, "MvxDynDepValue"));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own(), 42);
  // A plain dlsym on the handle also searches the library's dependencies and would find this name,
  // so FindExport has to tell whose symbol it got.
  EXPECT_EQ(platform::FindExport(r.handle, "MvxDynTestValue"), nullptr);
}

TEST(DynLib, LibraryOutsideOwnDirectoryIsNeverLoaded) {
  mvxtest::TempRoot root;
  // A planted copy in another directory, reachable by the working
  // directory, an absolute path or a relative path.
  fs::path planted = root.path() / "libMvxPlanted.so";
  // The planted file is a copy of a library that loads, so a null handle below means the name was
  // refused, not that the file was unusable.
  fs::copy_file(mvxtest::BinDir() / "libMvxDynTest.so", planted);
  fs::path old_cwd = fs::current_path();
  fs::current_path(root.path());
  // The path leads from the program's directory to the root, so these names would reach the
  // planted copy if simply joined to that directory.
  std::string rel = fs::relative(root.path(), mvxtest::BinDir()).string();
  for (std::string name : {std::string("MvxPlanted.DLL"), planted.string(), (root.path() / "MvxPlanted.DLL").string(),
                           std::string("./MvxPlanted.DLL"), rel + "/MvxPlanted.DLL", rel + "\\MvxPlanted.DLL"}) {
    EXPECT_EQ(platform::LoadLibraryNextTo(&kAnchor, name).handle, nullptr) << name;
  }
  // The working directory belongs to the whole process; the loop uses EXPECT, not ASSERT, so a
  // failed check still gets here to restore it.
  fs::current_path(old_cwd);
}

}  // namespace
