// The example programs of examples/, run as a user runs them: each against
// a card whose service runs in a fresh root (the BASIC task beside the task
// host stand-in), its output read back. And the README's lines of C are
// the first example's, as they stand in it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/version_marker.h"
#include "tests/e2e/service_support.h"
#include "tests/e2e/zeb_support.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kCard = 0xA7000000;
const char kService[] = "KrvTessaSvcVRN9641M(0)";
const fs::path kExamples = MVX_EXAMPLES_DIR;

svctest::RunResult RunExample(const std::string& name, const std::vector<std::string>& args = {}) {
  return svctest::Run((mvxtest::BinDir() / name).string(), args);
}

class Examples : public ::testing::Test {
 protected:
  void SetUp() override {
    card_ = std::make_unique<svctest::RunningCard>("VRN-9641", 0, kCard, kService);
    ASSERT_TRUE(card_->running());
  }
  void TearDown() override {
    if (card_) {
      EXPECT_EQ(card_->Stop(), 0);
    }
  }

  mvxtest::TempRoot root_;
  std::unique_ptr<svctest::RunningCard> card_;
};

// The versions the driver answers: four parts, each with a dot.
std::string VersionText() {
  const platform::FileVersion v = platform::BuildVersion();
  return std::to_string(v.major) + "." + std::to_string(v.minor & 0xFFu) + "." + std::to_string(v.build) + "." +
         std::to_string(v.revision & 0xFFu) + ".";
}

// Each run moves axis 0 on by 1000 units, from where the one before left it.
TEST_F(Examples, MoveAxisInCAndInCpp) {
  const char* const programs[] = {"example_01_move_axis", "example_01_move_axis_cpp"};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(programs[run]);
    const svctest::RunResult r = RunExample(programs[run], {"0xa7000000"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "device 0xa7000000 Tessa_VRN-9641 (M0)\ndriver version " + VersionText() +
                         "\nservice version " + VersionText() + "\naxis 0 moved to " +
                         (run == 0 ? "1000.0" : "2000.0") + "\n");
  }
}

TEST_F(Examples, GroupLineAndArc) {
  const svctest::RunResult r = RunExample("example_02_group_line_arc");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "after the line: axis 0 at 2000.0, axis 1 at 1000.0\n"
            "after the arc: axis 0 at 2000.0, axis 1 at -1000.0\n");
}

TEST_F(Examples, QueuedPathEndsWhereItBegan) {
  const svctest::RunResult r = RunExample("example_03_queued_path");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("segment ", 0), 0u) << r.out;
  const std::string last = "path ended: axis 0 at 0.0, axis 1 at 0.0\n";
  ASSERT_GE(r.out.size(), last.size());
  EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last) << r.out;
}

TEST_F(Examples, GcodeJobRunsToItsEnd) {
  const svctest::RunResult r = RunExample("example_04_gcode_job");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  // The failing job names its row and code, and the reset leaves the
  // error before the real job is loaded; that one is stopped, then paused
  // and resumed.
  const std::size_t failed = r.out.find("job failed at row 1: 0x81");
  const std::size_t paused = r.out.find("paused, row ");
  EXPECT_NE(failed, std::string::npos) << r.out;
  EXPECT_NE(paused, std::string::npos) << r.out;
  EXPECT_LT(failed, paused) << r.out;
  // It saw the job run, then ready again where the job ended.
  const std::size_t running = r.out.find("running, row ");
  const std::size_t ready = r.out.rfind("ready, row ");
  EXPECT_NE(running, std::string::npos) << r.out;
  EXPECT_NE(ready, std::string::npos) << r.out;
  EXPECT_LT(running, ready) << r.out;
  const std::string last = "job ended: X 5.000, Y 0.000\n";
  ASSERT_GE(r.out.size(), last.size());
  EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last) << r.out;
}

TEST(ExamplesWithoutCard, DxfDrawingToGcode) {
  mvxtest::TempRoot root;
  const std::string drawing = (kExamples / "05_slot.dxf").string();
  const std::string output = (root.path() / "slot.nc").string();
  const svctest::RunResult r = RunExample("example_05_dxf_to_gcode", {drawing, output});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  const std::string text =
      "G0 X10.000000 Y0.000000 Z0.000000\n"
      "G1 X50.000000 Y0.000000 Z0.000000\n"
      "G3 X50.000000 Y20.000000 I50.000000 J10.000000\n"
      "G1 X10.000000 Y20.000000 Z0.000000\n"
      "G3 X10.000000 Y0.000000 I10.000000 J10.000000\n";
  EXPECT_EQ(r.out, text + "(" + std::to_string(text.size() + 5) + " characters)\nwrote " +
                       std::to_string(text.size() + 5) + " characters to " + output + "\n");
  // The file holds the same moves, its lines ended by CR LF.
  std::string file = svctest::ReadAll(output);
  for (std::size_t at = 0; (at = file.find('\r', at)) != std::string::npos;) file.erase(at, 1);
  EXPECT_EQ(file, text);
  // Without a drawing it says how it is called.
  const svctest::RunResult usage = RunExample("example_05_dxf_to_gcode");
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_NE(usage.err.find("usage: "), std::string::npos) << usage.err;
}

// The task program beside the host stand-in, which runs the runtime on the
// example's device configuration. An open of the card that met a held-off
// firmware (zeb_support.h) fails the task's attachment: it runs again.
TEST_F(Examples, BasicTaskMovesItsBaseAxes) {
  std::unique_ptr<zebtest::Host> host;
  ASSERT_EQ(zebtest::StartHost(&host, (kExamples / "06_basic_devices.xml").string()), "ZEB_Initialize: 0x00000000");
  const svctest::RunResult r = zebtest::RunSteadyTask((mvxtest::BinDir() / "example_06_basic_task").string());
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "axis 0 moved from 0.000 to 5.000\naxis 1 moved from 0.000 to 10.000\n");
  host->CloseInput();
  EXPECT_EQ(host->Wait(), 0) << host->Output();
}

// With no host, the task learns it from the system error word at its
// attach, names the code and moves nothing.
TEST(ExamplesWithoutCard, BasicTaskWithoutAHostFailsAtItsAttach) {
  mvxtest::TempRoot root;
  zebtest::RemoveGlobalNames();
  const svctest::RunResult r = RunExample("example_06_basic_task");
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ZEB_Basic_InitProcess: 0xb0000000 ZEB_ERR_SHM_GET_FAILED Get shared memory failed!\n");
}

// The README's first block of C code, line by line as it stands in the
// first example (indentation aside): what a reader copies compiles and
// runs above.
TEST(ExamplesInTheReadme, TheFirstCodeIsTheFirstExamplesCore) {
  const auto lines_of = [](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      const std::size_t first = line.find_first_not_of(' ');
      lines.push_back(first == std::string::npos ? "" : line.substr(first));
    }
    return lines;
  };
  const std::vector<std::string> readme = lines_of(svctest::ReadAll(fs::path(MVX_SOURCE_DIR) / "README.md"));
  std::vector<std::string> block;
  bool in_block = false;
  for (const std::string& line : readme) {
    if (!in_block && line == "```c") {
      in_block = true;
    } else if (in_block && line == "```") {
      break;
    } else if (in_block) {
      block.push_back(line);
    }
  }
  ASSERT_GE(block.size(), 8u) << "no ```c block in README.md";
  const std::vector<std::string> example = lines_of(svctest::ReadAll(kExamples / "01_move_axis.c"));
  bool found = false;
  for (std::size_t at = 0; !found && at + block.size() <= example.size(); ++at) {
    found = std::equal(block.begin(), block.end(), example.begin() + static_cast<std::ptrdiff_t>(at));
  }
  EXPECT_TRUE(found) << "the README's C block is not a run of lines of examples/01_move_axis.c";
}

}  // namespace
