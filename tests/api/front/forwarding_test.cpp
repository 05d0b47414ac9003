// The forwarding exports, row by row of the export table: accepted handle
// kinds, null pointers and the order of the checks, unknown libraries,
// functions a driver lacks, and arguments arriving bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "api/front/driver_table.h"
#include "mvx/error_codes.h"
#include "tests/api/front/front_support.h"

namespace {

using fronttest::FakeHandle;
using fronttest::MakeHandle;
using mvxstub::Arg;
using mvxstub::Rec;

// Handle kinds, as this test reads the table (independent of the front's).
enum : uint8_t { kD = 1, kM = 2, kA = 4, kG = 8, kC = 16, kAny = kD | kM | kA | kG };

struct CallArgs {
  MvxHandle h = nullptr;            // the handle (or what the pointer to it points to)
  MvxHandle second = nullptr;       // the second handle of the two-handle exports
  MvxHandle handle_slot = nullptr;  // passed by pointer where the export takes one
  bool null_ptr[16] = {};
  MvxHandle out_slots[16] = {};
  alignas(16) unsigned char buf[16][64] = {};
  void* Ptr(int i) { return null_ptr[i] ? nullptr : buf[i]; }
};

struct Row {
  const char* name;
  uint8_t kinds;
  bool star;
  std::vector<int> nonnull;  // argument positions, the first argument is 1
  char place;                // 'e' early, 'p' plain, 'l' late
  bool variant;              // checks of their own (two handles)
  MvxErrorCode (*call)(CallArgs&, std::vector<Arg>&);
};

const Row kRows[] = {
#include "tests/api/front/forward_rows.inc"
};

constexpr uint32_t kFullDev = 0xA7001000u;
constexpr uint32_t kMinDev = 0xA7002000u;
constexpr uint32_t kOtherDev = 0xA7003000u;
constexpr MvxErrorCode kStubResult = 0x10000004u;

struct TagCase {
  uint8_t tag;
  uint8_t kind;
};
const TagCase kTags[] = {{HANDLE_TAG_DEVICE, kD}, {HANDLE_TAG_MASTER_DEVICE, kM}, {HANDLE_TAG_AXIS, kA},
                         {HANDLE_TAG_GROUPED_AXIS, kA}, {HANDLE_TAG_GROUP, kG}, {HANDLE_TAG_CYLINDER, kC},
                         {0xF6, 0}, {0x00, 0}};

uint8_t AcceptedTag(uint8_t kinds) {
  for (const auto& t : kTags) {
    if (t.kind & kinds) return t.tag;
  }
  return 0;
}

class Forwarding : public fronttest::FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    min_ = fronttest::Stub("MvxStubMin");
    other_ = fronttest::Stub("MvxStubNineteen");
    ASSERT_NE(min_, nullptr);
    ASSERT_NE(other_, nullptr);
    Reset(min_, "MvxStubMin.DLL");
    Reset(other_, "MvxStubNineteen.DLL");
    fronttest::RegisterDriver(kFullDev, "MvxStubFull.DLL");
    fronttest::RegisterDriver(kMinDev, "MvxStubMin.DLL");
    fronttest::RegisterDriver(kOtherDev, "MvxStubNineteen.DLL");
    ASSERT_EQ(Mvx_DevOpen(kFullDev, &full_dev_), MVX_SUCCESS);
    ASSERT_EQ(Mvx_DevOpen(kMinDev, &min_dev_), MVX_SUCCESS);
    ASSERT_EQ(Mvx_DevOpen(kOtherDev, &other_dev_), MVX_SUCCESS);
    full_->result = other_->result = kStubResult;
  }
  void TearDown() override {
    Mvx_DevClose(&full_dev_);
    Mvx_DevClose(&min_dev_);
    Mvx_DevClose(&other_dev_);
  }

  // Handles for a call of the row: the first of kind `tag` naming `lib`;
  // the exports with two handles get theirs of the kinds they take.
  struct Handles {
    FakeHandle first, second;
  };
  static void Prepare(const Row& r, uint8_t tag, const char* lib, Handles* hs, CallArgs* c) {
    std::string name = r.name;
    uint8_t first = tag, second = HANDLE_TAG_AXIS;
    if (r.variant) {
      if (name == "Mvx_GpAddAxis" || name == "Mvx_GpRemAxis") first = HANDLE_TAG_GROUP;
      else first = HANDLE_TAG_AXIS;
      if (name == "Mvx_AxTangentInGp") second = HANDLE_TAG_GROUP;
    }
    hs->first = MakeHandle(first, lib);
    hs->second = MakeHandle(second, lib);
    c->h = &hs->first;
    c->second = &hs->second;
    c->handle_slot = c->h;
  }

  // Calls the row and tells whether a driver function ran.
  struct Outcome {
    MvxErrorCode rc;
    bool called;
    std::vector<Arg> sent;
  };
  Outcome Call(const Row& r, CallArgs& c) {
    const int before = full_->calls + min_->calls + other_->calls;
    Outcome o;
    o.rc = r.call(c, o.sent);
    o.called = full_->calls + min_->calls + other_->calls != before;
    return o;
  }

  mvxstub::Control* min_ = nullptr;
  mvxstub::Control* other_ = nullptr;
  MvxHandle full_dev_ = nullptr, min_dev_ = nullptr, other_dev_ = nullptr;
};

TEST_F(Forwarding, TableHoldsEveryForwarderOnce) {
  std::set<std::string> names;
  for (const auto& r : kRows) EXPECT_TRUE(names.insert(r.name).second) << r.name;
  EXPECT_EQ(names.size(), 338u);
  // The driver table without the two life-cycle functions and the four that
  // the front answers itself.
  std::set<std::string> expected(std::begin(mvx::front::kDriverFuncNames), std::end(mvx::front::kDriverFuncNames));
  for (const char* local : {"Mvx_DevOpen", "Mvx_DevClose", "Mvx_GetAvailableDevs", "Mvx_GetDevNum", "Mvx_ServoSetCom",
                            "Mvx_ServoGetAbsPosition"}) {
    EXPECT_EQ(expected.erase(local), 1u) << local;
  }
  EXPECT_EQ(names, expected);
}

TEST_F(Forwarding, EachExportAcceptsExactlyItsHandleKinds) {
  for (const auto& r : kRows) {
    if (r.variant) continue;
    for (const auto& t : kTags) {
      Handles hs;
      CallArgs c;
      Prepare(r, t.tag, "MvxStubFull.DLL", &hs, &c);
      Outcome o = Call(r, c);
      if (t.kind & r.kinds) {
        EXPECT_EQ(o.rc, kStubResult) << r.name << " tag " << int(t.tag);
        EXPECT_TRUE(o.called) << r.name;
        EXPECT_STREQ(full_->last_name, r.name);
      } else {
        EXPECT_EQ(o.rc, MVX_ERR_INVALID_HANDLE) << r.name << " tag " << int(t.tag);
        EXPECT_FALSE(o.called) << r.name << " tag " << int(t.tag);
      }
    }
  }
}

TEST_F(Forwarding, NullHandleIsInvalid) {
  for (const auto& r : kRows) {
    std::string name = r.name;
    if (name == "Mvx_GpAddAxis") continue;  // a null group is allowed there (below)
    Handles hs;
    CallArgs c;
    Prepare(r, AcceptedTag(r.kinds), "MvxStubFull.DLL", &hs, &c);
    c.h = nullptr;
    c.handle_slot = nullptr;
    for (int p : r.nonnull) c.null_ptr[p] = true;  // the handle is tested first
    Outcome o = Call(r, c);
    EXPECT_EQ(o.rc, MVX_ERR_INVALID_HANDLE) << r.name;
    EXPECT_FALSE(o.called) << r.name;
    if (r.star) {
      c = CallArgs{};
      c.null_ptr[1] = true;
      o = Call(r, c);
      EXPECT_EQ(o.rc, MVX_ERR_INVALID_INPUT_PARAM) << r.name;
      EXPECT_FALSE(o.called) << r.name;
    }
  }
}

TEST_F(Forwarding, NullPointerArgumentsInTheirPlace) {
  for (const auto& r : kRows) {
    for (int p : r.nonnull) {
      Handles hs;
      CallArgs c;
      // An accepted handle: the null pointer alone answers.
      Prepare(r, AcceptedTag(r.kinds), "MvxStubFull.DLL", &hs, &c);
      c.null_ptr[p] = true;
      Outcome o = Call(r, c);
      EXPECT_EQ(o.rc, MVX_ERR_INVALID_INPUT_PARAM) << r.name << " arg " << p;
      EXPECT_FALSE(o.called) << r.name;

      // A wrong kind: early pointer checks come before the tag, the others
      // after it.
      uint8_t wrong = 0;
      for (const auto& t : kTags) {
        if (!(t.kind & r.kinds)) {
          wrong = t.tag;
          break;
        }
      }
      if (!r.variant) {
        Prepare(r, wrong, "MvxStubFull.DLL", &hs, &c);
        o = Call(r, c);
        EXPECT_EQ(o.rc, r.place == 'e' ? MVX_ERR_INVALID_INPUT_PARAM : MVX_ERR_INVALID_HANDLE) << r.name;
      }
      // A library without an entry: late pointer checks come after the
      // look-up, the others before it.
      Prepare(r, AcceptedTag(r.kinds), "MvxNobody.DLL", &hs, &c);
      o = Call(r, c);
      EXPECT_EQ(o.rc, r.place == 'l' ? MVX_ERR_INVALID_HANDLE : MVX_ERR_INVALID_INPUT_PARAM) << r.name;
      EXPECT_FALSE(o.called) << r.name;
    }
  }
}

TEST_F(Forwarding, ArgumentsAndResultPassUnchanged) {
  for (const auto& r : kRows) {
    for (MvxErrorCode result : {kStubResult, MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED, MVX_SUCCESS}) {
      full_->result = result;
      Handles hs;
      CallArgs c;
      Prepare(r, AcceptedTag(r.kinds), "MvxStubFull.DLL", &hs, &c);
      Outcome o = Call(r, c);
      ASSERT_EQ(o.rc, result) << r.name;
      ASSERT_STREQ(full_->last_name, r.name);
      std::vector<Arg> got(full_->last_args, full_->last_args + full_->last_argc);
      EXPECT_EQ(got, o.sent) << r.name;
    }
  }
}

TEST_F(Forwarding, HandleOfAnUnknownLibrary) {
  for (const auto& r : kRows) {
    Handles hs;
    CallArgs c;
    Prepare(r, AcceptedTag(r.kinds), "MvxNobody.DLL", &hs, &c);
    Outcome o = Call(r, c);
    const bool get_property = std::string(r.name) == "Mvx_GetProperty";
    EXPECT_EQ(o.rc, get_property ? MVX_ERR_FUNCTION_NOT_SUPPORTED : MVX_ERR_INVALID_HANDLE) << r.name;
    EXPECT_FALSE(o.called) << r.name;
  }
}

TEST_F(Forwarding, FunctionTheDriverLacks) {
  for (const auto& r : kRows) {
    Handles hs;
    CallArgs c;
    Prepare(r, AcceptedTag(r.kinds), "MvxStubMin.DLL", &hs, &c);
    Outcome o = Call(r, c);
    EXPECT_EQ(o.rc, MVX_ERR_FUNCTION_NOT_SUPPORTED) << r.name;
    EXPECT_FALSE(o.called) << r.name;
  }
}

TEST_F(Forwarding, AddAxisRoutesByGroupOrElseByAxis) {
  FakeHandle axis = MakeHandle(HANDLE_TAG_AXIS, "MvxStubNineteen.DLL");
  FakeHandle group = MakeHandle(HANDLE_TAG_GROUP, "MvxStubFull.DLL");
  // No group yet: the axis's library is called with the pointer as given.
  EXPECT_EQ(Mvx_GpAddAxis(nullptr, &axis), kStubResult);
  EXPECT_STREQ(other_->last_name, "Mvx_GpAddAxis");
  EXPECT_EQ(other_->last_args[0], Rec(static_cast<MvxHandle*>(nullptr)));
  MvxHandle no_group = nullptr;
  other_->last_name[0] = '\0';
  EXPECT_EQ(Mvx_GpAddAxis(&no_group, &axis), kStubResult);
  EXPECT_STREQ(other_->last_name, "Mvx_GpAddAxis");
  // A group: its library.
  MvxHandle g = &group;
  EXPECT_EQ(Mvx_GpAddAxis(&g, &axis), kStubResult);
  EXPECT_STREQ(full_->last_name, "Mvx_GpAddAxis");
  EXPECT_EQ(full_->last_args[0], Rec(&g));
  // Wrong kinds and null axes.
  FakeHandle dev = MakeHandle(HANDLE_TAG_DEVICE, "MvxStubFull.DLL");
  MvxHandle d = &dev;
  EXPECT_EQ(Mvx_GpAddAxis(&d, &axis), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(Mvx_GpAddAxis(&g, &dev), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(Mvx_GpAddAxis(&g, nullptr), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(Mvx_GpAddAxis(nullptr, nullptr), MVX_ERR_INVALID_HANDLE);
  FakeHandle grouped = MakeHandle(HANDLE_TAG_GROUPED_AXIS, "MvxStubFull.DLL");
  EXPECT_EQ(Mvx_GpAddAxis(&g, &grouped), kStubResult);
}

TEST_F(Forwarding, TwoHandleExportsRouteByTheirNamedHandle) {
  FakeHandle axis_full = MakeHandle(HANDLE_TAG_AXIS, "MvxStubFull.DLL");
  FakeHandle axis_other = MakeHandle(HANDLE_TAG_GROUPED_AXIS, "MvxStubNineteen.DLL");
  FakeHandle group_other = MakeHandle(HANDLE_TAG_GROUP, "MvxStubNineteen.DLL");
  FakeHandle dev = MakeHandle(HANDLE_TAG_DEVICE, "MvxStubFull.DLL");
  // Mvx_GpRemAxis: the group's library.
  EXPECT_EQ(Mvx_GpRemAxis(&group_other, &axis_full), kStubResult);
  EXPECT_STREQ(other_->last_name, "Mvx_GpRemAxis");
  EXPECT_EQ(Mvx_GpRemAxis(&group_other, &dev), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(Mvx_GpRemAxis(&dev, &axis_full), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(Mvx_GpRemAxis(nullptr, &axis_full), MVX_ERR_INVALID_HANDLE);
  // The two-axis exports: the first axis's library.
  EXPECT_EQ(Mvx_AxGearInAx(&axis_full, &axis_other, 1, -2, 3, 4), kStubResult);
  EXPECT_STREQ(full_->last_name, "Mvx_AxGearInAx");
  EXPECT_EQ(full_->last_args[3], Rec(int32_t{-2}));
  EXPECT_EQ(Mvx_AxGantryInAx(&axis_other, &axis_full, 0, 1), kStubResult);
  EXPECT_STREQ(other_->last_name, "Mvx_AxGantryInAx");
  EXPECT_EQ(Mvx_AxCamInAx(&axis_full, &dev, 0, 0, 1, 1, 0, 0), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(Mvx_AxCamInAx(&dev, &axis_full, 0, 0, 1, 1, 0, 0), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(Mvx_AxCamInAx_New(&axis_full, nullptr, 0, 0, 1, 1, 0, 0, 0, 0), MVX_ERR_INVALID_HANDLE);
  // Mvx_AxTangentInGp: the axis's library; its pointer is tested late.
  int16_t vec[3] = {1, 2, 3};
  EXPECT_EQ(Mvx_AxTangentInGp(&axis_full, &group_other, vec, 1, 0), kStubResult);
  EXPECT_STREQ(full_->last_name, "Mvx_AxTangentInGp");
  EXPECT_EQ(Mvx_AxTangentInGp(&axis_full, &axis_other, vec, 1, 0), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(Mvx_AxTangentInGp(&axis_full, &group_other, nullptr, 1, 0), MVX_ERR_INVALID_INPUT_PARAM);
  FakeHandle axis_nobody = MakeHandle(HANDLE_TAG_AXIS, "MvxNobody.DLL");
  EXPECT_EQ(Mvx_AxTangentInGp(&axis_nobody, &group_other, nullptr, 1, 0), MVX_ERR_INVALID_HANDLE);
}

TEST_F(Forwarding, LibraryNameIsComparedExactlyAndBounded) {
  // Same letters, other case: no entry.
  FakeHandle lower = MakeHandle(HANDLE_TAG_DEVICE, "mvxstubfull.dll");
  EXPECT_EQ(Mvx_DevMDaqStart(&lower), MVX_ERR_INVALID_HANDLE);
  // A record whose name has no terminating zero is never read past the
  // longest name a registry value can give.
  struct {
    uint8_t tag = HANDLE_TAG_DEVICE;
    uint8_t pad[3] = {};
    char name[MVX_DRIVER_NAME_MAX];
  } unterminated;
  std::memset(unterminated.name, 'M', sizeof unterminated.name);
  EXPECT_EQ(Mvx_DevMDaqStart(&unterminated), MVX_ERR_INVALID_HANDLE);
  // A longer name that starts with a library's name is not that library.
  FakeHandle longer = MakeHandle(HANDLE_TAG_DEVICE, "MvxStubFull.DLLX");
  EXPECT_EQ(Mvx_DevMDaqStart(&longer), MVX_ERR_INVALID_HANDLE);
}

TEST_F(Forwarding, GetAddressGivesTheLowWord) {
  EXPECT_EQ(Mvx_GetAddress(0x123456789ABCDEF0ull), 0x9ABCDEF0u);
  EXPECT_EQ(Mvx_GetAddress(0), 0u);
}

}  // namespace
