// VR text files in a temporary "../ZEB/ZEB_User_Files" tree on a real
// segment: the bytes written, names and ranges, the reader's line table,
// names that leave the folder, and writes that fail.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <string>
#include <vector>

#include "basic/comm/vr_files.h"
#include "basic/comm/vr_region.h"
#include "tests/basic/comm/user_tree.h"
#include "tests/basic/core/segment_fixture.h"
#include "tests/support/wait.h"
#include "zeb/krvzebbasic.h"

namespace {

using zebcommtest::ReadFile;
using zebcommtest::WriteFile;

class VrFilesTest : public zebcoretest::SegmentTest {
 protected:
  void SetUp() override {
    SegmentTest::SetUp();
    tree_ = std::make_unique<zebcommtest::UserTree>(root_.path() / "work");
    std::vector<double> zeros(20000, 0.0);
    ASSERT_TRUE(zeb::vr::WriteRange(0, zeros.size(), zeros.data()));
  }
  void TearDown() override {
    tree_.reset();
    SegmentTest::TearDown();
  }
  std::filesystem::path User(const std::string& name) const { return tree_->user() / name; }
  std::unique_ptr<zebcommtest::UserTree> tree_;
};

TEST(VrFileValues, SixDigitsAndAThreeDigitExponent) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{0.5, "0.5"},           {3.14159265, "3.14159"}, {100000, "100000"},   {1234567, "1.23457e+006"},
               {0.00001, "1e-005"},    {-2, "-2"},              {1e100, "1e+100"},    {1e-300, "1e-300"},
               {0.0, "0"},             {-0.0, "-0"},            {123456, "123456"},   {1e16, "1e+016"}};
  for (const Case& c : cases) EXPECT_EQ(zeb::FormatVrValue(c.v), c.text) << c.v;
}

TEST_F(VrFilesTest, BasAndCsvLinesByteForByte) {
  ZBAS_WriteVR(3, 1.5);
  ZBAS_WriteVR(4, -2);
  ASSERT_TRUE(ZBAS_File_WriteVR("data.bas", 3, 4));
  EXPECT_EQ(ReadFile(User("data.bas")), "VR(3)=1.5\r\nVR(4)=-2\r\n");
  ASSERT_TRUE(ZBAS_File_WriteVR("data.csv", 3, 4));
  EXPECT_EQ(ReadFile(User("data.csv")), "3,1.5,\r\n4,-2,\r\n");
  // TABLE cells as VR indexes.
  ZBAS_WriteTable(0, 7);
  ZBAS_WriteTable(1, 1234567);
  ASSERT_TRUE(ZBAS_File_WriteVR("t.CSV", 10000, 10001));
  EXPECT_EQ(ReadFile(User("t.CSV")), "10000,7,\r\n10001,1.23457e+006,\r\n");
  ZBAS_WriteTable(1, 0);
  ASSERT_TRUE(ZBAS_File_ReadVR("t.CSV"));
  EXPECT_EQ(ZBAS_ReadTable(1), 1234570.0);
  // A name with a folder part lands in that sub-folder; none is made.
  std::filesystem::create_directories(User("logs"));
  EXPECT_TRUE(ZBAS_File_WriteVR("logs/run1.csv", 3, 3));
  EXPECT_EQ(ReadFile(User("logs/run1.csv")), "3,1.5,\r\n");
  EXPECT_TRUE(ZBAS_File_WriteVR("logs\\run2.csv", 3, 3));
  EXPECT_TRUE(std::filesystem::exists(User("logs/run2.csv")));
  EXPECT_FALSE(ZBAS_File_WriteVR("none/run1.csv", 3, 3));
}

TEST_F(VrFilesTest, NamesAndRanges) {
  struct Case {
    const char* name;
    int32_t first, last;
    bool ok;
  } cases[] = {
      {"data.Bas", 0, 0, true},    {"DATA.BAS", 0, 0, true},  {"data.csv", 0, 65535, true}, {"BAS", 0, 0, true},
      {"data.txt", 0, 0, false},   {"data", 0, 0, false},     {"data.bas", 0, 65536, false},
      {"data.bas", 5, 4, false},   {"data.bas", -1, 0, false}, {"x.bas.txt", 0, 0, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(User(c.name));
    EXPECT_EQ(ZBAS_File_WriteVR(c.name, c.first, c.last), c.ok) << c.name << " " << c.first << ".." << c.last;
    EXPECT_EQ(std::filesystem::exists(User(c.name)), c.ok) << c.name;
  }
  EXPECT_FALSE(ZBAS_File_WriteVR(nullptr, 0, 0));
  EXPECT_FALSE(ZBAS_File_ReadVR(nullptr));
  EXPECT_FALSE(ZBAS_File_ReadVR("data.txt"));
}

TEST_F(VrFilesTest, TheReadersLineTable) {
  struct Case {
    const char* bytes;
    bool ok;
    double vr7;  // VR(7) afterwards
  } cases[] = {
      {"VR ( 7 ) = 2 . 5\r\n", true, 2.5},
      {"vr(7)=2.5\r\n", false, 0},
      {"7,2.5,\n", true, 2.5},
      {"7,2.5\n", false, 0},
      {"VR(7)=1.5e3\r\n", true, 1500},
      {"VR(7)=2E-005", true, 2e-5},
      {"VR(7)=+4.\r\n", true, 4},
      {"-7,3,\r\n", true, 3},
      {"7.9,3e2,\r\n", true, 300},
      {"VR(7)=1\r\nVR(70000)=1\r\nVR(8)=1\r\n", false, 1},
      {"VR(7)=1\r\n\r\nVR(8)=1\r\n", false, 1},
      {"VR(7)=1\r\n\nVR(8)=1\r\n", false, 1},
      {"", true, 0},
      {"VR(7)=inf\r\n", false, 0},
      {"VR(7)=-nan\r\n", false, 0},
      {"VR(99999999999999999999)=1\r\n", false, 0},
      {"VR(7)=1\tx\r\n", false, 0},
  };
  for (const Case& c : cases) {
    ZBAS_WriteVR(7, 0);
    ZBAS_WriteVR(8, 0);
    WriteFile(User("in.bas"), c.bytes);
    EXPECT_EQ(ZBAS_File_ReadVR("in.bas"), c.ok) << c.bytes;
    EXPECT_EQ(ZBAS_ReadVR(7), c.vr7) << c.bytes;
    EXPECT_EQ(ZBAS_ReadVR(8), 0.0) << c.bytes << ": nothing after the line that stopped the reading";
  }
  EXPECT_FALSE(ZBAS_File_ReadVR("missing.bas"));
}

TEST_F(VrFilesTest, ANonFiniteValueIsWrittenButNotReadBack) {
  ZBAS_WriteVR(0, 1);
  ZBAS_WriteVR(1, INFINITY);
  ZBAS_WriteVR(2, 3);
  ASSERT_TRUE(ZBAS_File_WriteVR("n.bas", 0, 2));
  EXPECT_EQ(ReadFile(User("n.bas")), "VR(0)=1\r\nVR(1)=inf\r\nVR(2)=3\r\n");
  ZBAS_WriteVR(0, 0);
  ZBAS_WriteVR(2, 0);
  EXPECT_FALSE(ZBAS_File_ReadVR("n.bas"));
  EXPECT_EQ(ZBAS_ReadVR(0), 1.0);
  EXPECT_EQ(ZBAS_ReadVR(2), 0.0);
}

TEST_F(VrFilesTest, NamesThatLeaveTheFolderTouchNothing) {
  WriteFile(tree_->dir() / "ZEB" / "outside.bas", "VR(1)=5\r\n");
  std::filesystem::create_symlink(tree_->dir() / "ZEB", User("out"));
  const std::string abs = (tree_->dir() / "ZEB" / "outside.bas").string();
  for (const char* name : {"../outside.bas", "sub/../../outside.bas", "out/outside.bas", "..\\outside.bas",
                           "C:outside.bas", "//server/outside.bas", abs.c_str()}) {
    EXPECT_FALSE(ZBAS_File_ReadVR(name)) << name;
    if (name != abs) {
      EXPECT_FALSE(ZBAS_File_WriteVR(name, 0, 1)) << name;
    }
  }
  EXPECT_EQ(ZBAS_ReadVR(1), 0.0);
  EXPECT_EQ(ReadFile(tree_->dir() / "ZEB" / "outside.bas"), "VR(1)=5\r\n");
  // An absolute name is taken inside the folder.
  std::filesystem::create_directories(User(abs.substr(1)).parent_path());
  ASSERT_TRUE(ZBAS_File_WriteVR(abs.c_str(), 1, 1));
  EXPECT_EQ(ReadFile(User(abs.substr(1))), "VR(1)=0\r\n");
  EXPECT_EQ(ReadFile(tree_->dir() / "ZEB" / "outside.bas"), "VR(1)=5\r\n");
}

TEST_F(VrFilesTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  // The target is a folder: the rename over it fails.
  std::filesystem::create_directories(User("dir.bas"));
  EXPECT_FALSE(ZBAS_File_WriteVR("dir.bas", 0, 3));
  EXPECT_TRUE(std::filesystem::is_directory(User("dir.bas")));
  EXPECT_EQ(zebcommtest::EntryCount(tree_->user()), 1);

  // Writes that fail part-way (the file-size limit of a child process).
  WriteFile(User("old.bas"), "VR(0)=9\r\n");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(ZBAS_File_WriteVR("old.bas", 0, 999) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write must fail";
  EXPECT_EQ(ReadFile(User("old.bas")), "VR(0)=9\r\n");
  EXPECT_EQ(zebcommtest::EntryCount(tree_->user()), 2);

  // A folder that cannot be written: read-only, and for a process that
  // may write anywhere, written from a child that gave that right up.
  namespace fsp = std::filesystem;
  for (fsp::path d = tree_->user(); d != root_.path().parent_path(); d = d.parent_path()) {
    fsp::permissions(d, fsp::perms::others_read | fsp::perms::others_exec, fsp::perm_options::add);
  }
  fsp::permissions(tree_->user(), fsp::perms::owner_write | fsp::perms::group_write | fsp::perms::others_write,
                   fsp::perm_options::remove);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                             ::setresuid(65534, 65534, 65534) != 0)) {
      ::_exit(2);
    }
    if (!ZBAS_File_ReadVR("old.bas")) ::_exit(3);  // the folder is reached
    ::_exit(ZBAS_File_WriteVR("old.bas", 0, 3) ? 1 : 0);
  }
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  fsp::permissions(tree_->user(), fsp::perms::owner_write, fsp::perm_options::add);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write must fail: " << status;
  EXPECT_EQ(ReadFile(User("old.bas")), "VR(0)=9\r\n");
  EXPECT_EQ(zebcommtest::EntryCount(tree_->user()), 2);
  // And a write that succeeds replaces the file whole.
  ZBAS_WriteVR(0, 1);
  ASSERT_TRUE(ZBAS_File_WriteVR("old.bas", 0, 0));
  EXPECT_EQ(ReadFile(User("old.bas")), "VR(0)=1\r\n");
  EXPECT_EQ(zebcommtest::EntryCount(tree_->user()), 2);
}

// The names in the folder that a writer's temporary of target has.
std::vector<std::string> TemporariesOf(const std::filesystem::path& folder, const std::string& target) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string leaf = e.path().filename().string();
    if (leaf.rfind("." + target + ".tmp", 0) == 0) names.push_back(leaf);
  }
  return names;
}

std::vector<std::string> Listed() {
  std::vector<std::string> names;
  const std::int32_t n = ZBAS_GetFiles(nullptr, nullptr, 1);
  for (std::int32_t i = 0; i < n; ++i) names.push_back(ZBAS_GetFile(static_cast<std::uint32_t>(i)));
  return names;
}

// A task killed while it writes a VR file leaves its temporary behind: the
// file it wrote stays whole, the listing never shows the temporary, and the
// next write in the folder removes it. A temporary of a writer that still
// runs is left alone.
TEST_F(VrFilesTest, ATemporaryAKilledWriterLeftIsNotListedAndTheNextWriteRemovesIt) {
  ASSERT_TRUE(ZBAS_File_WriteVR("killed.csv", 0, 9));
  const std::string whole = ReadFile(User("killed.csv"));
  std::vector<std::string> left;
  for (int attempt = 0; attempt < 50 && left.empty(); ++attempt) {
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      for (;;) ZBAS_File_WriteVR("killed.csv", 0, 65535);
    }
    // Killed while its temporary is there (it may have just renamed it).
    EXPECT_TRUE(mvxtest::WaitUntil([&] { return !TemporariesOf(tree_->user(), "killed.csv").empty(); },
                                   std::chrono::seconds(30), std::chrono::milliseconds(1)));
    ::kill(writer, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    left = TemporariesOf(tree_->user(), "killed.csv");
  }
  ASSERT_EQ(left.size(), 1u) << "no kill left a temporary";
  const std::string text = ReadFile(User("killed.csv"));
  EXPECT_TRUE(text == whole || text.size() > whole.size()) << "the file must stay whole";
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

  // A temporary of this live process beside it.
  const std::string live = ".other.bas.tmp" + std::to_string(::getpid()) + ".999";
  WriteFile(User(live), "VR(0)=1\r\n");
  const std::vector<std::string> listed = Listed();
  EXPECT_EQ(std::count(listed.begin(), listed.end(), left[0]), 0);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), live), 0);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "killed.csv"), 1);

  ASSERT_TRUE(ZBAS_File_WriteVR("next.bas", 0, 1));
  EXPECT_TRUE(TemporariesOf(tree_->user(), "killed.csv").empty());
  EXPECT_TRUE(std::filesystem::exists(User(live)));
  EXPECT_EQ(ReadFile(User("killed.csv")), text);
}

// The runtime's start removes what killed writers left anywhere in the
// user files, and only that.
TEST_F(VrFilesTest, TheRuntimesStartRemovesWhatDeadWritersLeft) {
  const pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);  // its pid names no process now
  std::filesystem::create_directories(User("sub"));
  const std::string left = "sub/.data.csv.tmp" + std::to_string(dead) + ".3";
  const std::string live = "sub/.data.csv.tmp" + std::to_string(::getpid()) + ".4";
  const std::string own = "sub/.hidden.tmp";  // a user's own file, though hidden
  for (const std::string& name : {left, live, own}) WriteFile(User(name), "VR(0)=1\r\n");
  EXPECT_EQ(ZEB_Initialize("no-such-configuration.xml"), ZEB_ERR_XML_LOAD);
  EXPECT_FALSE(std::filesystem::exists(User(left)));
  EXPECT_TRUE(std::filesystem::exists(User(live)));
  EXPECT_TRUE(std::filesystem::exists(User(own)));
}

}  // namespace
