// Loading path files into a group and replaying them, against the real card
// service in the test process with a stand-in in front of it that keeps
// every request: the load's answers for bad files, and the segments a
// replay sends beside those of the same Mvx_GpAddPath calls.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"
#include "simcard/driver/group_handles.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"
#include "tests/simcard/driver/path_group_card.h"
#include "tests/support/path_file.h"

namespace {

using motiontest::ServiceCard;
using mvxtest::PathFileRecord;
using simcard::IOCTL_GP_ADD_PATH;

constexpr MvxErrorCode kOk = MVX_SUCCESS;
constexpr unsigned kAxes = 4;  // the VRN-9641's axis count: records of 80 bytes

std::vector<ServiceCard::Param> Params() {
  std::vector<ServiceCard::Param> p;
  for (std::uint8_t a = 0; a < kAxes; ++a) p.push_back({simcard::FWP_AX_MAX_VEL, a, 1000000});
  return p;
}

std::size_t OpenFiles() {
  std::size_t n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d) != nullptr) ++n;
    ::closedir(d);
  }
  return n;
}

PathFileRecord Line(double x, double y) { return {MVX_PATH_ABSLINE_2AX, 1000.0, {x, y}}; }
PathFileRecord End() { return {MVX_PATH_END, 0.0, {}}; }
PathFileRecord Dwell(double ms) { return {MVX_PATH_DELAY, ms, {}}; }

class PathFiles : public motiontest::PathGroupCard {
 protected:
  PathFiles() : PathGroupCard(0xA7000000, Params()) {}

  std::string File(const std::string& name) const { return (root_.path() / name).string(); }
  std::string Write(const std::string& name, const std::vector<PathFileRecord>& records) {
    const std::string p = File(name);
    EXPECT_TRUE(mvxtest::WritePathFile(p, kAxes, records));
    return p;
  }
  // The segment bytes of every batch sent since the last Clear.
  std::vector<std::vector<std::uint8_t>> Batches() {
    std::vector<std::vector<std::uint8_t>> out;
    for (const tessatest::Request& r : Sent(IOCTL_GP_ADD_PATH)) out.push_back(r.payload());
    return out;
  }
  MvxErrorCode Load(MvxHandle g, const std::string& file, std::uint64_t* handle, std::uint32_t* count = nullptr) {
    std::uint32_t n = 0;
    return Mvx_GpLoadPath(g, file.c_str(), handle, count != nullptr ? count : &n);
  }
};

// Every refused load answers at once, leaves the outputs and the group's
// list as they were and the file closed.
TEST_F(PathFiles, RefusedLoadsChangeNothing) {
  MvxHandle g = Group({0, 1});
  MvxHandle one = nullptr;
  ASSERT_EQ(Mvx_GpAddAxis(&one, OpenAxis(2)), kOk);
  groups_.push_back(one);
  const std::string good = Write("good.path", {Line(10, 0), Line(10, 10), End()});
  std::uint64_t kept = 0;
  ASSERT_EQ(Load(g, good, &kept), kOk);

  auto bytes = [](std::uint32_t n, std::vector<PathFileRecord> records) {
    return mvxtest::PathFileBytes(n, kAxes, records);
  };
  std::vector<PathFileRecord> three = {Line(1, 0), Line(1, 1), End()};
  std::vector<PathFileRecord> six_hundred_two(602, Dwell(0));
  const std::string fifo = File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string dir = File("dir");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  struct Row {
    const char* what;
    MvxHandle group;
    std::string file;  // a name of its own, or empty for the row's bytes
    std::vector<unsigned char> bytes;
    MvxErrorCode answer;
  };
  std::vector<Row> rows = {
      {"count 1", g, "", bytes(1, {Line(1, 0), End()}), MVX_ERR_INVALID_PATH_COUNT},
      {"count 0", g, "", bytes(0, {End()}), MVX_ERR_INVALID_PATH_COUNT},
      {"count 601", g, "", bytes(601, six_hundred_two), MVX_ERR_INVALID_PATH_COUNT},
      {"head cut", g, "", {2, 0, 0}, MVX_ERR_FAILED_OPEN_FILE},
      {"empty", g, "", {}, MVX_ERR_FAILED_OPEN_FILE},
      {"a record short", g, "", bytes(3, three), MVX_ERR_FAILED_OPEN_FILE},
      {"last record cut", g, "", [&] { auto b = bytes(2, three); b.pop_back(); return b; }(),
       MVX_ERR_FAILED_OPEN_FILE},
      {"three-axis first on two", g, "", bytes(2, {{MVX_PATH_ABSLINE_3AX, 1.0, {1, 2, 3}}, Line(1, 1), End()}),
       MVX_ERR_PATH_NEEDS_MORE_AXES},
      {"first command 75", g, "", bytes(2, {{75, 1.0, {1, 2}}, Line(1, 1), End()}), MVX_ERR_INVALID_GROUP_COMMAND},
      {"first command 91", g, "", bytes(2, {{91, 1.0, {1, 2}}, Line(1, 1), End()}), MVX_ERR_INVALID_GROUP_COMMAND},
      {"first command 255", g, "", bytes(2, {{255, 1.0, {1, 2}}, Line(1, 1), End()}), MVX_ERR_INVALID_GROUP_COMMAND},
      {"one member", one, good, {}, MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP},
      {"no group", nullptr, good, {}, MVX_ERR_INVALID_GROUP_HANDLE},
      {"missing file", g, File("none.path"), {}, MVX_ERR_FAILED_OPEN_FILE},
      {"directory", g, dir, {}, MVX_ERR_FAILED_OPEN_FILE},
      {"FIFO without a writer", g, fifo, {}, MVX_ERR_FAILED_OPEN_FILE},
      {"device", g, "/dev/zero", {}, MVX_ERR_FAILED_OPEN_FILE},
  };
  int k = 0;
  for (Row& row : rows) {
    std::string file = row.file;
    if (file.empty()) {
      file = File("row" + std::to_string(k++) + ".path");
      ASSERT_TRUE(mvxtest::WriteFileBytes(file, row.bytes));
    }
    const std::size_t open_before = OpenFiles();
    std::uint64_t handle = 77;
    std::uint32_t count = 88;
    EXPECT_EQ(Mvx_GpLoadPath(row.group, file.c_str(), &handle, &count), row.answer) << row.what;
    EXPECT_EQ(handle, 77u) << row.what;
    EXPECT_EQ(count, 88u) << row.what;
    EXPECT_EQ(OpenFiles(), open_before) << row.what << ": the file is closed";
  }
  // Null arguments.
  std::uint64_t handle = 0;
  std::uint32_t count = 0;
  EXPECT_EQ(Mvx_GpLoadPath(g, nullptr, &handle, &count), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_GpLoadPath(g, good.c_str(), nullptr, &count), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_GpLoadPath(g, good.c_str(), &handle, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_GpUnloadPath(g, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_GpUnloadPath(nullptr, &kept), MVX_ERR_INVALID_GROUP_HANDLE);

  // The path loaded first is still the group's one and only path.
  std::uint64_t copy = kept;
  ASSERT_EQ(Mvx_GpUnloadPath(g, &copy), kOk);
  EXPECT_EQ(copy, 0u);
  EXPECT_EQ(Mvx_GpUnloadPath(g, &kept), MVX_ERR_INVALID_PATH_HANDLE);
}

// A replay sends exactly what the same Mvx_GpAddPath calls send: a file of
// N = 2 on a four-axis device holds three records of 80 bytes.
TEST_F(PathFiles, ReplaySendsTheRecordsAsTheCallsWould) {
  MvxHandle g = Group({0, 1});
  std::vector<PathFileRecord> records = {Line(100, 0), {MVX_PATH_ABSCIRC_D0, 500.0, {100, 100}, {100, 50}, 0.0, 1},
                                         End()};
  const std::string file = Write("three.path", records);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 8 + 3 * 80);
  std::uint64_t h = 0;
  std::uint32_t n = 0;
  ASSERT_EQ(Mvx_GpLoadPath(g, file.c_str(), &h, &n), kOk);
  EXPECT_NE(h, 0u);
  EXPECT_EQ(n, 2u);

  MvxHandle hold = g;
  ASSERT_EQ(Mvx_GpResetPath(&hold), kOk);
  Clear();
  for (const PathFileRecord& r : records) {
    std::uint32_t elements = 2;
    std::vector<double> centre = r.centre;
    centre.resize(3);
    std::vector<double> end = r.end;
    end.resize(2);
    ASSERT_EQ(Mvx_GpAddPath(g, r.command, r.merge, r.fh, r.fl, end.data(), centre.data(), &elements), kOk);
  }
  const auto by_calls = Batches();
  ASSERT_EQ(by_calls.size(), 3u);
  ASSERT_EQ(Mvx_GpResetPath(&hold), kOk);

  Clear();
  ASSERT_EQ(Mvx_GpMovePath(g, h), kOk);
  EXPECT_EQ(Batches(), by_calls);
  EXPECT_EQ(Sent(simcard::IOCTL_GP_MOVE_PATH).size(), 1u);
  EXPECT_EQ(Mvx_GpUnloadPath(g, &h), kOk);
}

// A first record that needs nothing lets a later one through the load; the
// replay stops at it with the builder's answer, the records before it sent,
// and the path is not started.
TEST_F(PathFiles, ALaterRecordIsCheckedWhenReplayed) {
  MvxHandle g = Group({0, 1});
  const std::string file =
      Write("later.path", {Dwell(0), Line(5, 5), {46, 1.0, {1, 2}}, End()});  // 46: eight axes
  std::uint64_t h = 0;
  ASSERT_EQ(Load(g, file, &h), kOk);
  Clear();
  EXPECT_EQ(Mvx_GpMovePath(g, h), MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
  EXPECT_EQ(Batches().size(), 2u);
  EXPECT_EQ(Sent(simcard::IOCTL_GP_MOVE_PATH).size(), 0u);
  EXPECT_EQ(Mvx_GpUnloadPath(g, &h), kOk);
}

// A head of 600 paths: 601 records load and replay, none lost, none written
// outside the block.
TEST_F(PathFiles, SixHundredPathsLoadWhole) {
  MvxHandle g = Group({0, 1});
  std::vector<PathFileRecord> records;
  for (int i = 0; i < 600; ++i) records.push_back(Dwell(i % 7));
  records.push_back(End());
  const std::string file = Write("600.path", records);
  std::uint64_t h = 0;
  std::uint32_t n = 0;
  ASSERT_EQ(Mvx_GpLoadPath(g, file.c_str(), &h, &n), kOk);
  EXPECT_EQ(n, 600u);
  Clear();
  ASSERT_EQ(Mvx_GpMovePath(g, h), kOk);
  EXPECT_EQ(Batches().size(), 601u);
  Mvx_GpStopEmg(g);
  EXPECT_EQ(Mvx_GpUnloadPath(g, &h), kOk);
}

// Handles: two loads of one file are two paths; an unloaded handle names
// nothing, also after later loads; one group's handle is not another's.
TEST_F(PathFiles, HandlesAreNeverReused) {
  MvxHandle g = Group({0, 1});
  MvxHandle other = Group({2, 3});
  const std::string file = Write("twice.path", {Line(10, 0), Line(0, 0), End()});
  std::uint64_t a = 0, b = 0;
  ASSERT_EQ(Load(g, file, &a), kOk);
  ASSERT_EQ(Load(g, file, &b), kOk);
  EXPECT_NE(a, b);
  std::uint64_t stale = a;
  ASSERT_EQ(Mvx_GpUnloadPath(g, &a), kOk);
  EXPECT_EQ(a, 0u);
  std::vector<std::uint64_t> later(5);
  for (std::uint64_t& h : later) {
    ASSERT_EQ(Load(g, file, &h), kOk);
    EXPECT_NE(h, stale);
  }
  EXPECT_EQ(Mvx_GpUnloadPath(g, &stale), MVX_ERR_INVALID_PATH_HANDLE);
  EXPECT_EQ(Mvx_GpMovePath(g, stale), MVX_ERR_INVALID_PATH_HANDLE);
  // Unloading from the middle and the head keeps the rest of the list.
  ASSERT_EQ(Mvx_GpUnloadPath(g, &later[2]), kOk);
  ASSERT_EQ(Mvx_GpUnloadPath(g, &b), kOk);
  EXPECT_EQ(Mvx_GpMovePath(g, later[4]), kOk);
  std::uint64_t mine = later[0];
  EXPECT_EQ(Mvx_GpUnloadPath(other, &mine), MVX_ERR_INVALID_PATH_HANDLE);
  EXPECT_EQ(mine, later[0]);
  EXPECT_EQ(Mvx_GpMovePath(other, later[0]), MVX_ERR_INVALID_PATH_HANDLE);
  for (std::uint64_t& h : later) {
    if (h != 0) {
      EXPECT_EQ(Mvx_GpUnloadPath(g, &h), kOk);
    }
  }
}


// A group's close takes its loaded paths with it: the record serves the
// next group of the device, which must not find them, and nothing is left
// allocated.
TEST_F(PathFiles, AClosedGroupTakesItsPathsWithIt) {
  MvxHandle g = Group({0, 1});
  const std::string file = Write("kept.path", {Line(10, 0), Line(0, 0), End()});
  std::uint64_t a = 0, b = 0;
  ASSERT_EQ(Load(g, file, &a), kOk);
  ASSERT_EQ(Load(g, file, &b), kOk);
  tessa::GpHandleBlock* record = static_cast<tessa::GpHandleBlock*>(g);
  ASSERT_EQ(Mvx_GpClose(&g), kOk);
  EXPECT_EQ(record->loaded_paths, nullptr);
  groups_.clear();
  MvxHandle next = Group({0, 1});
  ASSERT_EQ(next, static_cast<MvxHandle>(record));
  EXPECT_EQ(Mvx_GpUnloadPath(next, &a), MVX_ERR_INVALID_PATH_HANDLE);
  EXPECT_EQ(Mvx_GpMovePath(next, b), MVX_ERR_INVALID_PATH_HANDLE);
}

}  // namespace
