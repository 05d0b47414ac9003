// Runs of G-code jobs on the scripted device, compared with golden traces.
//
// Each case is traces/<case>.gcode (the job, loaded as text) with
// traces/<case>.trace: directive lines beginning "# ", then the motion calls
// the run must make, in order, then a last line "= ..." with the end state,
// the error, the rows and the device's positions. Reads (states, positions,
// path statuses) are left out unless the case asks for them.
//
// Directives:
//   # axes N | # robot | # capacity N | # moveReads N | # pathReads N
//   # groupMoveReads N | # property ID VALUE | # force AXIS STATE | # groupState STATE
//   # lasterror KEY CODE | # fail CODE KEY... | # reads | # states
//   # break ROW | # pos AXIS VALUE | # ratio AXIS VALUE (fast-feed ratio)
//   # optionpause             M1 pauses
//   # tool H LENGTH           a tool length of the table
//   # radius D RADIUS         a compensation radius of the table
//   # macro N LINE|LINE...    macro G<N> with these lines
//   # omit PREFIX             leave out trace lines that begin with PREFIX
//   # on NTH COMMAND KEY...   post COMMAND when call KEY is made the NTH time
//   # do COMMAND              post COMMAND (an "XQ", "SL", "PS" ... or MDI line)
//   # wait ready|paused|error wait until the system stands in that state; the
//                             trace gets "~ STATE row ROW"
// Set MVX_UPDATE_TRACES=1 to write the runs' traces into the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/gcode/gm_access.h"
#include "mvx/error_codes.h"
#include "mvx/gcode.h"
#include "tests/api/gcode/trace_device.h"
#include "tests/support/wait.h"

namespace {

namespace fs = std::filesystem;
using mvx::gcode::CGMSystem;

const fs::path kDir = MVX_TRACE_DIR;

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  std::string l;
  while (std::getline(s, l)) out.push_back(l);
  return out;
}

std::string Hex(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

std::int32_t StateOf(const std::string& w) {
  if (w == "paused") return MVX_GMS_PAUSED;
  if (w == "error") return MVX_GMS_ERROR;
  if (w == "running") return MVX_GMS_RUNNING;
  return MVX_GMS_READY;
}

std::vector<std::string> Cases() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kDir)) {
    if (e.path().extension() == ".trace") names.push_back(e.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class RunTrace : public ::testing::TestWithParam<std::string> {
 protected:
  void TearDown() override {
    if (gm_ && mvx::gcode::GMHandleCheck(gm_)) {
      dev().failures.clear();
      EXPECT_EQ(Mvx_GmClose(gm_), MVX_SUCCESS);
    }
  }
  gcodetest::TraceDevice& dev() { return device_.dev; }

  // Posts a command the way an application does; a refused command leaves
  // a line in the trace.
  void Post(const std::string& text) {
    const MvxErrorCode rc = Mvx_GmCommand(gm_, text.c_str());
    if (rc != MVX_SUCCESS) {
      std::lock_guard<std::mutex> lock(dev().mu);
      dev().trace.push_back("> " + text + " " + Hex(rc));
    }
  }

  bool WaitFor(std::int32_t want) {
    return gcodetest::WaitSettled(mvx::gcode::AsSystem(gm_), want, std::chrono::seconds(20));
  }

  gcodetest::ScopedTraceDevice device_;
  MvxHandle gm_ = nullptr;
};

TEST_P(RunTrace, MatchesGolden) {
  const fs::path tracePath = kDir / (GetParam() + ".trace");
  const std::string job = ReadFile(kDir / (GetParam() + ".gcode"));
  const std::vector<std::string> file = Lines(ReadFile(tracePath));
  std::vector<std::string> directives, expected;
  for (const std::string& l : file) (l.rfind("# ", 0) == 0 ? directives : expected).push_back(l);

  gcodetest::TraceDevice& d = dev();
  d.fakeClock = true;
  d.traceReads = false;
  std::vector<std::string> steps;
  std::vector<std::int32_t> breaks;
  std::vector<std::pair<int, double>> positions;
  std::vector<std::pair<std::uint32_t, double>> ratios;
  std::vector<std::pair<std::int32_t, double>> tools, radii;
  std::vector<std::pair<std::uint32_t, std::string>> macros;
  std::vector<std::string> omit;
  bool annotate = false, reads = false, optionPause = false;
  for (const std::string& l : directives) {
    std::istringstream in(l.substr(2));
    std::string w;
    in >> w;
    if (w == "axes") {
      in >> d.axisCount;
    } else if (w == "robot") {
      d.features = 0x2000000u;
    } else if (w == "capacity") {
      in >> d.pathCapacity;
    } else if (w == "moveReads") {
      in >> d.moveReads;
    } else if (w == "pathReads") {
      in >> d.pathReads;
    } else if (w == "groupMoveReads") {
      in >> d.groupMoveReads;
    } else if (w == "property") {
      std::uint32_t id;
      double v;
      in >> id >> v;
      d.properties[id] = v;
    } else if (w == "force") {
      int a, st;
      in >> a >> st;
      d.forcedStates[a] = static_cast<std::uint16_t>(st);
    } else if (w == "groupState") {
      in >> d.forcedGroupState;
    } else if (w == "lasterror") {
      std::string key, code;
      in >> key >> code;
      d.lastErrors[key] = static_cast<std::uint32_t>(std::stoul(code, nullptr, 0));
    } else if (w == "fail") {
      std::string code, key;
      in >> code;
      std::getline(in >> std::ws, key);
      d.failures[key] = static_cast<MvxErrorCode>(std::stoul(code, nullptr, 0));
    } else if (w == "reads") {
      reads = true;
    } else if (w == "states") {
      annotate = true;
    } else if (w == "tool") {
      std::int32_t h;
      double v;
      in >> h >> v;
      tools.push_back({h, v});
    } else if (w == "radius") {
      std::int32_t dn;
      double v;
      in >> dn >> v;
      radii.push_back({dn, v});
    } else if (w == "macro") {
      std::uint32_t n;
      std::string text;
      in >> n;
      std::getline(in >> std::ws, text);
      std::replace(text.begin(), text.end(), '|', '\n');
      macros.push_back({n, text});
    } else if (w == "optionpause") {
      optionPause = true;
    } else if (w == "break") {
      std::int32_t r;
      in >> r;
      breaks.push_back(r);
    } else if (w == "pos") {
      int a;
      double v;
      in >> a >> v;
      positions.push_back({a, v});
    } else if (w == "ratio") {
      std::uint32_t a;
      double v;
      in >> a >> v;
      ratios.push_back({a, v});
    } else if (w == "omit") {
      std::string prefix;
      std::getline(in >> std::ws, prefix);
      omit.push_back(prefix);
    } else if (w == "on") {
      int nth;
      std::string cmd, key;
      in >> nth >> cmd;
      std::getline(in >> std::ws, key);
      d.hooks.push_back({key, nth, [this, cmd] { Post(cmd); }});
    } else if (w == "do" || w == "wait") {
      steps.push_back(l.substr(2));
    } else {
      FAIL() << "unknown directive: " << l;
    }
  }
  for (auto [a, v] : positions) d.pos[a] = d.target[a] = v;

  ASSERT_EQ(Mvx_GmOpen(d.Device(), &gm_), MVX_SUCCESS);
  std::int32_t errRow = 0;
  if (!job.empty()) {
    ASSERT_EQ(Mvx_GmLoadJobText(gm_, job.c_str(), &errRow), MVX_SUCCESS);
  }
  for (std::int32_t r : breaks) ASSERT_EQ(Mvx_GmAddBreakPoint(gm_, r), MVX_SUCCESS);
  for (auto [h, v] : tools) ASSERT_EQ(Mvx_GmSetToolLengthOffset(gm_, h, v), MVX_SUCCESS);
  for (auto [dn, v] : radii) ASSERT_EQ(Mvx_GmSetCompensationRadius(gm_, dn, v), MVX_SUCCESS);
  for (const auto& [n, text] : macros) ASSERT_EQ(Mvx_GmSetMacro(gm_, n, text.c_str()), MVX_SUCCESS);
  if (optionPause) {
    ASSERT_EQ(Mvx_GmSetOptionPause(gm_, 1), MVX_SUCCESS);
  }
  for (auto [a, v] : ratios) ASSERT_EQ(Mvx_GmSetFastFeedRateRatio(gm_, a, v), MVX_SUCCESS);
  d.ClearTrace();
  d.traceReads = reads;
  if (annotate) {
    d.annotate = [this] {
      std::int32_t st = -1;
      (void)Mvx_GmGetState(gm_, &st);
      return " [" + std::to_string(st) + "]";
    };
  }
  for (const std::string& s : steps) {
    if (s.rfind("do ", 0) == 0) {
      Post(s.substr(3));
    } else {
      ASSERT_TRUE(WaitFor(StateOf(s.substr(5)))) << s;
      std::int32_t row = -1;
      ASSERT_EQ(Mvx_GmGetCurrentRow(gm_, &row), MVX_SUCCESS);
      std::lock_guard<std::mutex> lock(d.mu);
      d.trace.push_back("~ " + s.substr(5) + " row " + std::to_string(row));
    }
  }
  d.annotate = nullptr;
  d.traceReads = false;

  std::int32_t state = -1, row = -1, erow = -1, gmError = 0, drvError = 0;
  ASSERT_EQ(Mvx_GmGetState(gm_, &state), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmGetCurrentRow(gm_, &row), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmGetErrorRow(gm_, &erow), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmGetError(gm_, &gmError, &drvError), MVX_SUCCESS);
  std::vector<std::string> actual;
  for (const std::string& l : d.Trace()) {
    bool keep = true;
    for (const std::string& p : omit) keep = keep && l.rfind(p, 0) != 0;
    if (keep) actual.push_back(l);
  }
  std::string end = "= state " + std::to_string(state) + " error " + Hex(static_cast<std::uint32_t>(gmError)) +
                    " driver " + Hex(static_cast<std::uint32_t>(drvError)) + " row " + std::to_string(row) +
                    " errorrow " + std::to_string(erow) + " pos " + gcodetest::List(d.pos, d.axisCount);
  actual.push_back(end);

  if (const char* u = std::getenv("MVX_UPDATE_TRACES"); u && *u == '1') {
    std::ofstream f(tracePath, std::ios::binary | std::ios::trunc);
    for (const std::string& l : directives) f << l << "\n";
    for (const std::string& l : actual) f << l << "\n";
    return;
  }
  EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Traces, RunTrace, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
