/*
 * Checks that reported events read back unchanged, also when several processes append at once, and
 * that a version marker can be found by scanning a file's bytes. The event tests start from a
 * fresh root, so the log holds just what they report. The marker tests scan this program's own
 * binary or small files written under a root, and parse version text directly.
 */
#include "platform/registry/event_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/registry/version_marker.h"
#include "tests/support/temp_root.h"

// Puts the marker into this program's binary, where ReadBackFromAFileThatEmbedsIt looks for it.
MVX_FILE_VERSION_MARKER();

namespace {

TEST(EventLog, LinesRoundTripWithAwkwardText) {
  mvxtest::TempRoot root;
  ASSERT_TRUE(platform::ReportEvent("KrvSimtrakSvc_a7001000", platform::EventType::kError, 5000,
                                    {"ServiceMain failed with 5"}));
  ASSERT_TRUE(platform::ReportEvent("src", platform::EventType::kInformation, 5000, {"tab\there", "line\nbreak\\"}));
  auto events = platform::ReadEventLog();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].source, "KrvSimtrakSvc_a7001000");
  EXPECT_EQ(events[0].type, platform::EventType::kError);
  EXPECT_EQ(events[0].event_id, 5000u);
  EXPECT_EQ(events[0].strings, (std::vector<std::string>{"ServiceMain failed with 5"}));
  EXPECT_EQ(events[1].strings, (std::vector<std::string>{"tab\there", "line\nbreak\\"}));
  // One event, one line.
  std::ifstream in(platform::EventLogFile());
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) ++lines;
  // A newline written raw from the second event's text would make this 3.
  EXPECT_EQ(lines, 2);
}

TEST(EventLog, ProcessesAppendWholeLines) {
  mvxtest::TempRoot root;
  constexpr int kProcs = 4, kEvents = 200;
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each child repeats its own letter, so a line mixed from two processes shows up as a wrong
      // payload: source P2 must carry 300 times 'c'.
      std::string payload(300, static_cast<char>('a' + p));
      bool ok = true;
      for (int i = 0; i < kEvents; ++i) {
        ok = ok && platform::ReportEvent("P" + std::to_string(p), platform::EventType::kWarning, i, {payload});
      }
      _exit(ok ? 0 : 1);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto events = platform::ReadEventLog();
  ASSERT_EQ(events.size(), static_cast<std::size_t>(kProcs * kEvents));
  for (const auto& e : events) {
    ASSERT_EQ(e.source.size(), 2u);
    int p = e.source[1] - '0';
    ASSERT_EQ(e.strings.size(), 1u);
    EXPECT_EQ(e.strings[0], std::string(300, static_cast<char>('a' + p)));
  }
}

TEST(VersionMarker, ReadBackFromAFileThatEmbedsIt) {
  platform::FileVersion v;
  ASSERT_TRUE(platform::ReadFileVersion((mvxtest::BinDir() / "platform_registry_tests").string(), &v));
  EXPECT_EQ(v, platform::BuildVersion());
  EXPECT_EQ(platform::FormatFileVersion(v), MVX_VERSION_STRING);
}

TEST(VersionMarker, FoundAcrossReadChunksAndAbsentOtherwise) {
  mvxtest::TempRoot root;
  std::string file = (root.path() / "blob").string();
  {
    std::ofstream out(file, std::ios::binary);
    out << std::string(65536 - 7, 'x') << "MVX_FILE_VERSION=" << "" << "MVX_FILE_" << "VERSION=3.14.15.9" << '\0'
        << "tail";
  }
  platform::FileVersion v;
  ASSERT_TRUE(platform::ReadFileVersion(file, &v));
  EXPECT_EQ(v, (platform::FileVersion{3, 14, 15, 9}));
  {
    std::ofstream out(file, std::ios::binary);
    out << "no marker here MVX_FILE_VERSION=x.y";
  }
  EXPECT_FALSE(platform::ReadFileVersion(file, &v));
  EXPECT_FALSE(platform::ReadFileVersion((root.path() / "missing").string(), &v));
}

TEST(VersionMarker, Parse) {
  platform::FileVersion v;
  EXPECT_TRUE(platform::ParseFileVersion("1.2", &v));
  // Parts left out count as zero.
  EXPECT_EQ(v, (platform::FileVersion{1, 2, 0, 0}));
  // The shape is the same as 1.2 above, so it is the size of the second part that gets this
  // refused.
  EXPECT_FALSE(platform::ParseFileVersion("1.70000", &v));
  EXPECT_FALSE(platform::ParseFileVersion("", &v));
  EXPECT_FALSE(platform::ParseFileVersion("a.b", &v));
}

}  // namespace
