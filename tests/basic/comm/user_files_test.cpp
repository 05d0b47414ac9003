// The user-file statements in a temporary "../ZEB/ZEB_User_Files" tree:
// listing, delete, rename, copy and the wildcard copy, their failures, and
// names that would leave the folder (nothing outside is touched).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "basic/core/global_mem.h"
#include "basic/core/report.h"
#include "tests/basic/comm/user_tree.h"
#include "tests/basic/core/segment_fixture.h"
#include "zeb/krvzebbasic.h"

namespace {

namespace fs = std::filesystem;
using zebcommtest::ReadFile;
using zebcommtest::WriteFile;

// Compared letter for letter with the last message, so the odd wording has to stay as the
// statements write it.
constexpr char kNotExist[] = "the Path or file not exist!";

class UserFilesTest : public zebcoretest::SegmentTest {
 protected:
  void SetUp() override {
    SegmentTest::SetUp();
    // The tree lies under the root of the base fixture, so it can be made only after the base
    // set-up and goes before the base teardown. Hence the pointer in place of a plain member.
    tree_ = std::make_unique<zebcommtest::UserTree>(root_.path() / "work");
    Clear();
  }
  void TearDown() override {
    tree_.reset();
    SegmentTest::TearDown();
  }
  static void Clear() {
    zeb::SetSystemErrorWord(0);
    zeb::ReportMessage("");
  }
  // The code left in the system error word (cleared with the message).
  static std::uint32_t Code() {
    const auto code = static_cast<std::uint32_t>(zeb::SystemErrorWord());
    // The message is wiped along with the code, so a test that needs both has to read the message
    // first.
    Clear();
    return code;
  }
  fs::path User(const std::string& name) const { return tree_->user() / name; }
  // Fetches the names by index from the list that the last listing left behind. A count of 0 gives
  // an empty set; a count beyond the list would build a string from null. The set drops the order,
  // which the tests leave open.
  static std::set<std::string> Listed(int32_t n) {
    std::set<std::string> names;
    for (int32_t i = 0; i < n; ++i) names.insert(ZBAS_GetFile(static_cast<uint32_t>(i)));
    return names;
  }
  std::unique_ptr<zebcommtest::UserTree> tree_;
};

TEST_F(UserFilesTest, ListingsOfOneFolder) {
  for (const char* f : {"a.csv", "b.CSV", "c.txt", "noext", "sub/d.csv"}) WriteFile(User(f), "x");
  // A null folder is the user folder itself and a null ending takes every file. The last argument
  // 1 keeps the endings and 0 cuts them off. Neither sub nor the file in it is listed.
  EXPECT_EQ(Listed(ZBAS_GetFiles(nullptr, nullptr, 1)), (std::set<std::string>{"a.csv", "b.CSV", "c.txt", "noext"}));
  // The ending is compared by case, so b.CSV is left out.
  EXPECT_EQ(Listed(ZBAS_GetFiles(nullptr, ".csv", 0)), std::set<std::string>{"a"});
  // The ending has to include its dot; without it nothing matches, which is no error.
  EXPECT_EQ(ZBAS_GetFiles(nullptr, "csv", 1), 0);
  // An empty ending is not the same as null: it selects just the files that have none.
  EXPECT_EQ(Listed(ZBAS_GetFiles(nullptr, "", 1)), std::set<std::string>{"noext"});
  EXPECT_EQ(Listed(ZBAS_GetFiles("sub", nullptr, 0)), std::set<std::string>{"d"});
  EXPECT_EQ(Code(), 0u);
  // Past the list's end, -1 included: null.
  const int32_t n = ZBAS_GetFiles(nullptr, nullptr, 1);
  EXPECT_EQ(ZBAS_GetFile(static_cast<uint32_t>(n)), nullptr);
  EXPECT_EQ(ZBAS_GetFile(static_cast<uint32_t>(-1)), nullptr);

  EXPECT_EQ(ZBAS_GetFiles("missing", nullptr, 1), 0);
  EXPECT_EQ(Code(), ZEB_ERR_FILE_EXCEPTION);
  // The failed listing has emptied the list: the four names of the one before can no longer be
  // fetched.
  EXPECT_EQ(ZBAS_GetFile(0), nullptr);
  EXPECT_EQ(ZBAS_GetFiles("a.csv", nullptr, 1), 0);
  EXPECT_EQ(Code(), ZEB_ERR_FILE_EXCEPTION);
  // Leaving the folder is refused with a different code from that of a folder that cannot be read.
  EXPECT_EQ(ZBAS_GetFiles("..", nullptr, 1), 0);
  EXPECT_EQ(Code(), ZEB_ERR_FILE_OPERATION);
  fs::remove_all(tree_->user());
  EXPECT_EQ(ZBAS_GetFiles(nullptr, nullptr, 1), 0);
  EXPECT_EQ(Code(), ZEB_ERR_FILE_EXCEPTION);
}

TEST_F(UserFilesTest, DeleteRenameAndCopy) {
  WriteFile(User("a.txt"), "A");
  WriteFile(User("b.txt"), "B");
  // Source and target both exist; the copy is skipped without any error, so the code does not tell
  // whether anything was copied.
  ZBAS_FileCopy("a.txt", "b.txt");
  EXPECT_EQ(Code(), 0u);
  EXPECT_EQ(ReadFile(User("b.txt")), "B") << "an existing target is left alone";
  ZBAS_FileCopy("a.txt", "c.txt");
  EXPECT_EQ(ReadFile(User("c.txt")), "A");
  ZBAS_FileReName("a.txt", "b.txt");
  EXPECT_EQ(Code(), 0u);
  EXPECT_EQ(ReadFile(User("b.txt")), "A") << "rename replaces";
  EXPECT_FALSE(fs::exists(User("a.txt")));

  // New names are taken in the file's own folder and may climb within it.
  WriteFile(User("logs/run1.csv"), "1");
  // The new name is resolved against logs, the folder of the source, and not against the user
  // folder.
  ZBAS_FileCopy("logs/run1.csv", "run2.csv");
  EXPECT_EQ(ReadFile(User("logs/run2.csv")), "1");
  // A backslash separates folders too, and from logs the ".." leads to the user folder, which is
  // still inside.
  ZBAS_FileReName("logs\\run2.csv", "../top.csv");
  EXPECT_EQ(ReadFile(User("top.csv")), "1");
  ZBAS_FileCopy("top.csv", "none/x.csv");
  EXPECT_EQ(Code(), ZEB_ERR_FILE_EXCEPTION) << "no folder is made";

  WriteFile(User("tree/x/y.txt"), "y");
  // A folder is deleted with all that is in it.
  ZBAS_FileDelete("tree");
  EXPECT_FALSE(fs::exists(User("tree")));
  ZBAS_FileDelete("c.txt");
  EXPECT_FALSE(fs::exists(User("c.txt")));
  EXPECT_EQ(Code(), 0u);

  // The plus turns each lambda into a plain function pointer; as lambdas they would have three
  // different types and could not share one list.
  for (auto op : {+[] { ZBAS_FileDelete("gone.txt"); }, +[] { ZBAS_FileReName("gone.txt", "x.txt"); },
                  +[] { ZBAS_FileCopy("gone.txt", "x.txt"); }}) {
    op();
    EXPECT_EQ(zeb::LastMessage(), kNotExist);
    EXPECT_EQ(Code(), ZEB_ERR_FILE_OPERATION);
  }
  // No temporary of the copies is left.
  std::set<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(tree_->user())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"b.txt", "logs", "run1.csv", "top.csv"}));
}

TEST_F(UserFilesTest, WildcardCopyFlattensAndSkips) {
  WriteFile(User("src/a.txt"), "a");
  WriteFile(User("src/sub/b.txt"), "b");
  WriteFile(User("src/sub/a.txt"), "second a");
  WriteFile(User("src/aXtxt"), "x");
  WriteFile(User("src/c.csv"), "c");
  WriteFile(User("dst/b.txt"), "old b");
  // The files are matched at every depth but land directly in dst. The dot is literal, so aXtxt
  // does not match, and b.txt is already there and keeps its old content.
  ZBAS_FilesCopy("src", "dst", "*.txt");
  EXPECT_EQ(Code(), 0u);
  // Of the two a.txt, the first the walk met.
  const std::string a = ReadFile(User("dst/a.txt"));
  EXPECT_TRUE(a == "a" || a == "second a") << a;
  EXPECT_EQ(ReadFile(User("dst/b.txt")), "old b");
  EXPECT_FALSE(fs::exists(User("dst/aXtxt")));
  EXPECT_FALSE(fs::exists(User("dst/c.csv")));
  EXPECT_EQ(zebcommtest::EntryCount(User("dst")), 2);

  // Without a star the dot is literal as well; read as "any character" it would bring in aXtxt.
  ZBAS_FilesCopy("src", "dst", "a.txt");
  ZBAS_FilesCopy("src", "dst", "*.TXT");
  EXPECT_FALSE(fs::exists(User("dst/aXtxt")));
  EXPECT_EQ(zebcommtest::EntryCount(User("dst")), 2);
  // Every other character keeps its meaning in the expression.
  ZBAS_FilesCopy("src", "dst", "(c|z)*csv");
  // The group still means c or z while the star stands for any run of characters: c, then the dot,
  // then csv.
  EXPECT_EQ(ReadFile(User("dst/c.csv")), "c");

  // An unclosed group or bracket makes the expression invalid; that ends up in the error word and
  // nothing is copied.
  ZBAS_FilesCopy("src", "dst", "a(.txt");
  EXPECT_EQ(Code(), ZEB_ERR_FILE_EXCEPTION);
  ZBAS_FilesCopy("src", "dst", "[a.txt");
  EXPECT_NE(zeb::LastMessage(), "");
  EXPECT_EQ(Code(), ZEB_ERR_FILE_EXCEPTION);
  // The three are a.txt, b.txt and the c.csv just copied.
  EXPECT_EQ(zebcommtest::EntryCount(User("dst")), 3);

  ZBAS_FilesCopy("gone", "dst", "*");
  EXPECT_EQ(zeb::LastMessage(), kNotExist);
  EXPECT_EQ(Code(), ZEB_ERR_FILE_OPERATION);
  // The target exists but is a file, which is refused with its own message.
  ZBAS_FilesCopy("src", "dst/b.txt", "*");
  EXPECT_EQ(zeb::LastMessage(), "input Para is not a path");
  EXPECT_EQ(Code(), ZEB_ERR_FILE_OPERATION);
}

TEST_F(UserFilesTest, EscapesAreRefusedAndNothingOutsideIsTouched) {
  const fs::path outside = tree_->dir() / "outside";
  WriteFile(outside / "keep.txt", "keep");
  WriteFile(User("in.txt"), "in");
  // One link leads to a folder outside and the other to a file there. Their own names look
  // harmless, so only resolving them shows where they go.
  fs::create_symlink(outside, User("link"));
  fs::create_symlink(outside / "keep.txt", User("keep-link.txt"));
  const std::string abs = (outside / "keep.txt").string();

  // The names climb out with either kind of slash, pass through a link, use a drive or a share, or
  // stand for the user folder itself, as the empty name and the single dot do.
  const std::vector<std::string> escapes = {"../outside/keep.txt", "a/../../outside/keep.txt", "..\\outside",
                                            "link/keep.txt",       "keep-link.txt",            "C:keep.txt",
                                            "//host/share/keep.txt", "..", "", "."};
  for (const std::string& name : escapes) {
    ZBAS_FileDelete(name.c_str());
    EXPECT_EQ(Code(), ZEB_ERR_FILE_OPERATION) << name;
    ZBAS_FileReName(name.c_str(), "x.txt");
    EXPECT_EQ(Code(), ZEB_ERR_FILE_OPERATION) << name;
    ZBAS_FileCopy(name.c_str(), "x.txt");
    EXPECT_EQ(Code(), ZEB_ERR_FILE_OPERATION) << name;
    // As new names.
    ZBAS_FileReName("in.txt", name.c_str());
    EXPECT_EQ(Code(), ZEB_ERR_FILE_OPERATION) << name;
    ZBAS_FileCopy("in.txt", name.c_str());
    EXPECT_EQ(Code(), ZEB_ERR_FILE_OPERATION) << name;
    ZBAS_FilesCopy("in.txt", name.c_str(), "*");
    // These two wildcard copies are judged by what is on the disk after the loop; their codes are
    // not read, since the name serves once as target and once as source.
    ZBAS_FilesCopy(name.c_str(), ".", "*");
  }
  ZBAS_FileDelete(nullptr);
  EXPECT_EQ(Code(), ZEB_ERR_FILE_OPERATION);
  // The delete of the empty name and of the dot would have removed this whole folder.
  EXPECT_TRUE(fs::is_directory(tree_->user()));
  EXPECT_EQ(ReadFile(User("in.txt")), "in");
  EXPECT_EQ(ReadFile(outside / "keep.txt"), "keep");
  EXPECT_EQ(zebcommtest::EntryCount(outside), 1);

  // An absolute name lies inside the folder.
  ZBAS_FileDelete(abs.c_str());
  EXPECT_EQ(Code(), ZEB_ERR_FILE_OPERATION);
  EXPECT_EQ(ReadFile(outside / "keep.txt"), "keep");

  // The wildcard copy follows no link out of the folder.
  WriteFile(User("src/own.txt"), "own");
  fs::create_symlink(outside / "keep.txt", User("src/out.txt"));
  fs::create_symlink(outside, User("src/outdir"));
  // The counterpart to the two links above: it leads to a file within the user folder, so it is
  // copied under the link's own name.
  fs::create_symlink(User("in.txt"), User("src/inside.txt"));
  fs::create_directories(User("dst"));
  ZBAS_FilesCopy("src", "dst", "*");
  // Links that lead outside are skipped silently and do not count as a failure of the statement.
  EXPECT_EQ(Code(), 0u);
  std::set<std::string> copied;
  for (const auto& e : fs::directory_iterator(User("dst"))) copied.insert(e.path().filename().string());
  EXPECT_EQ(copied, (std::set<std::string>{"own.txt", "inside.txt"}));
}

}  // namespace
