// The INI reader's rules, one fixture text per rule, and the user-named
// file open that hands it its text: regular files only, bounded reads.
#include "platform/core/ini_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/core/user_file.h"
#include "tests/support/temp_root.h"

namespace {

// One row of the table below: text is parsed, then key is looked up in section with "dflt" as the
// fallback. A row holds bare pointers, so the strings behind them must outlive the loop; that is
// why long_text and cut are named locals and not temporaries.
struct Case {
  const char* rule;
  const char* text;
  const char* section;
  const char* key;
  std::size_t size;  // of the caller's buffer
  const char* expected;
};

const std::string kLong(150, 'x');

TEST(IniText, EachRuleOnItsFixture) {
  const std::string long_text = "[S]\nk=" + kLong + "\n";
  // 99 characters remain of the 150, because a size of 100 includes the terminating NUL.
  const std::string cut(99, 'x');
  const Case cases[] = {
      {"names without case, blanks trimmed", "  [ dEVICE config ]  \n  emglogic   =  1 \n", "Device Config",
       "EmgLogic", 100, "1"},
      {"the caller's names trimmed too", "[A]\nk=v\n", " a ", " K ", 100, "v"},
      {"first section of a name wins", "[A]\nk=1\n[B]\nk=2\n[a]\nk=3\nj=4\n", "A", "k", 100, "1"},
      {"a later section of the name adds nothing", "[A]\nk=1\n[a]\nj=4\n", "A", "j", 100, "dflt"},
      {"first key in the section wins", "[A]\nk=1\nK=2\n", "A", "k", 100, "1"},
      {"a key of another section is not seen", "[A]\nx=1\n[B]\nk=2\n", "A", "k", 100, "dflt"},
      {"CR before LF dropped", "[A]\r\nk=12\r\nj=3\r\n", "A", "k", 100, "12"},
      {"a last line without LF", "[A]\r\nk=12\r", "A", "k", 100, "12"},
      {"junk lines skipped", "junk\n[A\n;k=0\n[A]\nnot a key\n=5\nk=7\n", "A", "k", 100, "7"},
      {"a key before any section is in none", "k=1\n[A]\n", "A", "k", 100, "dflt"},
      {"a missing key gives the default", "[A]\nj=1\n", "A", "k", 100, "dflt"},
      {"an empty value gives the default", "[A]\nk=   \n", "A", "k", 100, "dflt"},
      {"text after the section's bracket ignored", "[A] ; note\nk=1\n", "A", "k", 100, "1"},
      {"the value keeps its inner blanks and '='", "[A]\nk = a b=c \n", "A", "k", 100, "a b=c"},
      {"cut to the caller's size", long_text.c_str(), "S", "k", 100, cut.c_str()},
      {"a size of 1 keeps nothing", "[A]\nk=1\n", "A", "k", 1, ""},
  };
  for (const Case& c : cases) {
    const platform::IniText ini{std::string(c.text)};
    char out[128];
    // The fill keeps a buffer that was not written from passing by luck: in the size-1 row, a
    // leading zero left on the stack would look like the expected empty string.
    std::memset(out, '#', sizeof out);
    const std::size_t n = ini.String(c.section, c.key, "dflt", out, c.size);
    EXPECT_STREQ(out, c.expected) << c.rule;
    // The returned length is that of the stored text, not of the value in the file: 99 for the
    // 150-character value, 0 for a size of 1, and 4 when "dflt" is stored.
    EXPECT_EQ(n, std::strlen(c.expected)) << c.rule;
  }
}

TEST(UserFile, OpensRegularFilesOnlyAndBoundsItsReads) {
  mvxtest::TempRoot root;
  const std::string dir = root.path().string();
  const std::string file = dir + "/a.ini";
  {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and all
    // ten bytes are in the file before the opens below.
    std::ofstream(file) << "0123456789";
  }
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  platform::UserFile f;
  // One object goes through all the refused opens and is then used for a good one, so a failure
  // must leave it closed yet reusable.
  EXPECT_EQ(f.Open((dir + "/missing").c_str()), platform::FileStatus::kOpenFailed);
  EXPECT_EQ(f.Open(dir.c_str()), platform::FileStatus::kOpenFailed);
  EXPECT_EQ(f.Open(fifo.c_str()), platform::FileStatus::kOpenFailed);  // never waits for a writer
  EXPECT_EQ(f.Open("/dev/null"), platform::FileStatus::kOpenFailed);
  EXPECT_EQ(f.Open(nullptr), platform::FileStatus::kOpenFailed);
  EXPECT_FALSE(f.is_open());

  ASSERT_EQ(f.Open(file.c_str()), platform::FileStatus::kOk);
  char four[4];
  std::size_t got = 0;
  ASSERT_EQ(f.ReadUpTo(four, sizeof four, &got), platform::FileStatus::kOk);
  EXPECT_EQ(std::string(four, got), "0123");
  std::string rest;
  // The limit applies to what follows the current position, and exceeding it yields nothing at
  // all, not the first five bytes.
  EXPECT_EQ(f.ReadAll(5, &rest), platform::FileStatus::kTooLarge);  // six are left
  EXPECT_TRUE(rest.empty());

  // Opening again on the same object starts over at the first byte. The limit is inclusive: ten
  // bytes pass a limit of 10.
  ASSERT_EQ(f.Open(file.c_str()), platform::FileStatus::kOk);
  EXPECT_EQ(f.ReadAll(10, &rest), platform::FileStatus::kOk);
  EXPECT_EQ(rest, "0123456789");
}

}  // namespace
