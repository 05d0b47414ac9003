// Mvx_GpAddPathRows against the real card service, with a stand-in in
// front of it that keeps the bytes of every request: the rows leave the
// driver in one batch as the very segments that one Mvx_GpAddPath call per
// row builds, the group is read once for the whole call, a failing row
// ends the call with the rows before it queued, and bad counts and
// pointers are refused before anything is sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/requests.h"
#include "tests/simcard/driver/path_group_card.h"

namespace {

using simcard::IOCTL_GP_ADD_PATH;
using simcard::IOCTL_GP_GET_PATH_STATUS;
using simcard::PathSegment;

constexpr MvxErrorCode kOk = MVX_SUCCESS;

std::vector<motiontest::ServiceCard::Param> Params() {
  std::vector<motiontest::ServiceCard::Param> p;
  for (std::uint8_t a = 0; a < 4; ++a) p.push_back({simcard::FWP_AX_MAX_VEL, a, 1000000});
  return p;
}

MvxPathRow Row(std::uint16_t command, double x, double y, double fh = 1000.0, std::uint16_t merge = 0) {
  MvxPathRow r{};
  r.command = command;
  r.move_mode = merge;
  r.high_velocity = fh;
  r.end[0] = x;
  r.end[1] = y;
  return r;
}

MvxPathRow Arc(std::uint16_t command, double cx, double cy, double x, double y) {
  MvxPathRow r = Row(command, x, y);
  r.centre[0] = cx;
  r.centre[1] = cy;
  return r;
}

// Lines, a stop transition, an arc by centre, a dwell and a three-point
// arc: each kind of row a job's section or an application adds.
std::vector<MvxPathRow> MixedRows() {
  return {Row(MVX_PATH_ABSLINE_2AX, 100, 0),      Row(MVX_PATH_ABSLINE_2AX, 200, 50),
          Row(MVX_PATH_ABSLINE_2AX, 300, 50, 800, 1), Arc(MVX_PATH_ABSCIRC_D0, 300, 150, 300, 250),
          Row(MVX_PATH_DELAY, 0, 0, 20),           Arc(MVX_PATH_ABSCIRC3P_D0, 350, 300, 400, 250),
          Row(MVX_PATH_ABSLINE_2AX, 400, 0)};
}

class PathRows : public motiontest::PathGroupCard {
 protected:
  PathRows() : PathGroupCard(0xA7000000, Params()) {}

  std::vector<tessatest::Request> Batches() { return Sent(IOCTL_GP_ADD_PATH); }
  // Every segment sent since the last Clear, batch after batch.
  std::vector<PathSegment> SentSegments() {
    std::vector<PathSegment> out;
    for (const tessatest::Request& r : Batches()) {
      const auto b = PathBatchOf(r);
      for (std::uint32_t i = 0; i < b->count && i < simcard::kPathBatchSegments; ++i) out.push_back(b->segments[i]);
    }
    return out;
  }
  std::uint32_t Waiting(MvxHandle g) {
    std::uint32_t index = 0, command = 0, waiting = 0, free = 0;
    EXPECT_EQ(Mvx_GpGetPathStatus(g, &index, &command, &waiting, &free), kOk);
    return waiting;
  }
};

bool SameBytes(const PathSegment& a, const PathSegment& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(PathRows, RowsLeaveInOneBatchAsTheSegmentsOfOneCallPerRow) {
  MvxHandle g = Group({0, 1});
  const std::vector<MvxPathRow> rows = MixedRows();
  // One call per row.
  ASSERT_EQ(Mvx_GpResetPath(&g), kOk);
  Clear();
  for (const MvxPathRow& r : rows) {
    std::uint32_t n = 2;
    ASSERT_EQ(Mvx_GpAddPath(g, r.command, r.move_mode, r.high_velocity, r.low_velocity, r.end, r.centre, &n), kOk);
  }
  const std::vector<PathSegment> single = SentSegments();
  ASSERT_EQ(Batches().size(), rows.size());
  // The same path from one call of rows.
  ASSERT_EQ(Mvx_GpResetPath(&g), kOk);
  Clear();
  std::uint32_t added = 99;
  ASSERT_EQ(Mvx_GpAddPathRows(g, rows.data(), static_cast<std::uint32_t>(rows.size()), &added), kOk);
  EXPECT_EQ(added, rows.size());
  ASSERT_EQ(Batches().size(), 1u);
  EXPECT_EQ(Sent(IOCTL_GP_GET_PATH_STATUS).size(), 1u);
  const std::vector<PathSegment> batched = SentSegments();
  ASSERT_EQ(batched.size(), single.size());
  for (std::size_t i = 0; i < single.size(); ++i) EXPECT_TRUE(SameBytes(batched[i], single[i])) << "row " << i;
  EXPECT_EQ(Waiting(g), rows.size());
}

// Rows that fail at each position: the rows before are queued, the failing
// one and those after it are not, and its own code is the answer.
TEST_F(PathRows, AFailingRowEndsTheCallWithTheRowsBeforeItQueued) {
  MvxHandle g = Group({0, 1});
  struct Fault {
    const char* name;
    MvxPathRow row;
    MvxErrorCode code;
  };
  const Fault faults[] = {
      {"negative velocity", Row(MVX_PATH_ABSLINE_2AX, 10, 10, -5.0), MVX_ERR_INVALID_INPUT_PARAM},
      {"refused code", Row(91, 10, 10), MVX_ERR_INVALID_GROUP_COMMAND},
      {"three-axis line on two members", Row(MVX_PATH_ABSLINE_3AX, 10, 10), MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP},
      {"relative row in an absolute path", Row(MVX_PATH_LINE_2AX, 10, 10), MVX_ERR_INVALID_INPUT_PARAM},
  };
  for (const Fault& f : faults) {
    for (std::uint32_t at : {1u, 3u, 5u}) {
      SCOPED_TRACE(std::string(f.name) + " at row " + std::to_string(at));
      ASSERT_EQ(Mvx_GpResetPath(&g), kOk);
      std::vector<MvxPathRow> rows;
      for (std::uint32_t i = 0; i < 6; ++i) rows.push_back(Row(MVX_PATH_ABSLINE_2AX, 100.0 * (i + 1), 0));
      rows[at] = f.row;
      Clear();
      std::uint32_t added = 99;
      EXPECT_EQ(Mvx_GpAddPathRows(g, rows.data(), 6, &added), f.code);
      EXPECT_EQ(added, at);
      ASSERT_EQ(Batches().size(), 1u);
      EXPECT_EQ(PathBatchOf(Batches()[0])->count, at);
      EXPECT_EQ(Waiting(g), at);
    }
  }
  // A first row that fails sends nothing.
  ASSERT_EQ(Mvx_GpResetPath(&g), kOk);
  const MvxPathRow bad = Row(MVX_PATH_ABSLINE_2AX, 1, 1, -1.0);
  Clear();
  std::uint32_t added = 99;
  EXPECT_EQ(Mvx_GpAddPathRows(g, &bad, 1, &added), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(added, 0u);
  EXPECT_TRUE(Batches().empty());
}

TEST_F(PathRows, CountsOutsideOneTo600AndMissingPointersAreRefusedBeforeAnythingIsSent) {
  MvxHandle g = Group({0, 1});
  std::vector<MvxPathRow> rows(601, Row(MVX_PATH_LINE_2AX, 1, 0));
  struct Case {
    const char* name;
    const MvxPathRow* rows;
    std::uint32_t count;
    bool added;
  };
  const Case cases[] = {{"no rows", rows.data(), 0, true},
                        {"601 rows", rows.data(), 601, true},
                        {"rows NULL", nullptr, 2, true},
                        {"added NULL", rows.data(), 2, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Clear();
    std::uint32_t added = 0;
    EXPECT_EQ(Mvx_GpAddPathRows(g, k.rows, k.count, k.added ? &added : nullptr), MVX_ERR_INVALID_INPUT_PARAM);
    EXPECT_EQ(SentCount(), 0u);
  }
  EXPECT_EQ(Mvx_GpAddPathRows(nullptr, rows.data(), 2, nullptr), MVX_ERR_INVALID_HANDLE);
  // 600 relative rows go in one batch.
  ASSERT_EQ(Mvx_GpResetPath(&g), kOk);
  Clear();
  std::uint32_t added = 0;
  ASSERT_EQ(Mvx_GpAddPathRows(g, rows.data(), 600, &added), kOk);
  EXPECT_EQ(added, 600u);
  ASSERT_EQ(Batches().size(), 1u);
  EXPECT_EQ(PathBatchOf(Batches()[0])->count, 600u);
  EXPECT_EQ(Waiting(g), 600u);
}

}  // namespace
