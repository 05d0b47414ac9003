// The open-time configuration read: its exact transcript, where each answer
// lands, and what a refused read does.
#include "mvx/error_codes.h"
#include "simcard/driver/config_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

using tessa::ConfigImage;
using tessa::FeatureBlock;

// The defaulted comparison lets whole transcripts be compared as vectors, order included.
struct Call {
  std::uint8_t index;
  std::uint32_t id;
  bool operator==(const Call&) const = default;
};

// A firmware stand-in: every parameter answers a value derived from its id
// and index unless the test refuses it.
struct FakeFirmware {
  // Holds each read in the order it was made, refused ones included. Refusals are keyed by index
  // and id, but values by id alone, so a set value answers for every axis.
  std::vector<Call> calls;
  std::map<std::pair<std::uint8_t, std::uint32_t>, MvxErrorCode> refuse;
  std::map<std::uint32_t, std::uint32_t> value;

  static std::uint32_t Default(std::uint8_t index, std::uint32_t id) {
    // Different for each index and id used here and never zero, so a word stored in the wrong
    // field shows. Id 1587 on axis 2 gives 1587 * 16 + 2 + 1 = 25395.
    return id * 16 + index + 1;
  }
  tessa::ParamReader Reader() {
    // The reader keeps a pointer to this object, which has to outlive it.
    return [this](std::uint8_t index, std::uint32_t id, std::uint32_t& word) {
      calls.push_back({index, id});
      auto v = value.find(id);
      // The word is written before the refusal is looked up, so a refused read still delivers a
      // value. The refusal test uses this to tell a word that was kept from one replaced by a
      // default.
      word = v != value.end() ? v->second : Default(index, id);
      auto r = refuse.find({index, id});
      return r != refuse.end() ? r->second : MVX_SUCCESS;
    };
  }
};

// The reads outside the axis loop are 17 + 5 + 8 + 22 before it and 14 after it, 66 together. Each
// axis adds 28, so four axes make 178 reads.
std::vector<Call> ExpectedTranscript(std::uint32_t axes) {
  std::vector<Call> t;
  for (std::uint32_t id : {1, 3, 2, 4, 11, 5, 6, 7, 8, 9, 10, 50, 51, 52, 54, 55, 56})
    t.push_back({0, id});
  // 1026 is read after 1029, not in the order of the ids.
  for (std::uint32_t id : {1025, 1027, 1028, 1029, 1026}) t.push_back({0, id});
  for (std::uint32_t id = 1030; id <= 1037; ++id) t.push_back({0, id});
  // 1038 and 1039 are not read.
  for (std::uint32_t id = 1040; id <= 1061; ++id) t.push_back({0, id});
  for (std::uint32_t n = 0; n < axes; ++n) {
    for (std::uint32_t id : {1587, 1722, 1589, 1590, 1591, 1592, 1281, 1282, 1283, 1284, 1285,
                             1723, 1724, 1725, 1726, 1727, 1295, 1296, 1297, 1298, 1299, 1719,
                             1613, 1614, 1617, 1618, 1287, 1288})
      t.push_back({static_cast<std::uint8_t>(n), id});
  }
  for (std::uint32_t id : {2312, 2568, 2569, 2570, 2571, 2572, 2579, 2580, 2581, 2305, 2306, 2307,
                           2308, 2309})
    t.push_back({0, id});
  return t;
}

TEST(ConfigRead, TranscriptIsExactForEveryAxisCount) {
  for (std::uint32_t axes : {4u, 6u, 8u}) {
    FakeFirmware fw;
    FeatureBlock fb{};
    ConfigImage ci{};
    ASSERT_EQ(tessa::ReadDevConfig(fw.Reader(), axes, fb, ci), MVX_SUCCESS);
    EXPECT_EQ(fw.calls, ExpectedTranscript(axes)) << axes << " axes";
    // Checks the expected list as well: a slip that changed its length together with the reader's
    // would still fail here.
    EXPECT_EQ(fw.calls.size(), 66u + 28u * axes);
  }
}

TEST(ConfigRead, AnswersLandAtTheirOffsets) {
  FakeFirmware fw;
  fw.value[10] = 0x10051234;  // only the low 16 bits are kept
  fw.value[1055] = 77;
  fw.value[2569] = 0x1FF;     // hand mode keeps its low byte
  fw.value[1617] = 0xFFFFFFFE;  // a signed limit travels as its bits
  FeatureBlock fb{};
  ConfigImage ci{};
  ASSERT_EQ(tessa::ReadDevConfig(fw.Reader(), 4, fb, ci), MVX_SUCCESS);

  EXPECT_EQ(fb.motion_flags, FakeFirmware::Default(0, 1));
  // The stored count is the card's own answer, here 2 * 16 + 1 = 33, while the number of axes read
  // follows the argument 4.
  EXPECT_EQ(fb.axis_count, FakeFirmware::Default(0, 2));
  EXPECT_EQ(fb.io_flags, FakeFirmware::Default(0, 3));
  EXPECT_EQ(fb.emg_flags, FakeFirmware::Default(0, 11));
  EXPECT_EQ(fb.version_11, 0x1234u);
  EXPECT_EQ(fb.info_56, FakeFirmware::Default(0, 56));
  EXPECT_EQ(fb.axes[0].flags, FakeFirmware::Default(0, 1025));
  EXPECT_EQ(fb.axes[0].max_vel, FakeFirmware::Default(0, 1026));
  EXPECT_EQ(fb.axes[0].max_dec, FakeFirmware::Default(0, 1028));
  // The index is the byte offset in the entry, less the 16 bytes before the array, in words of 4:
  // (80 - 16) / 4 = 16. Id 1055 lands at word 24 and id 1061 at word 31, seven words on for six
  // ids, because the reserved word 27 lies between them.
  EXPECT_EQ(fb.axes[0].model[(80 - 16) / 4], FakeFirmware::Default(0, 1047));
  EXPECT_EQ(fb.axes[0].model[(112 - 16) / 4], 77u);
  EXPECT_EQ(fb.axes[0].model[27], 0u);  // reserved word at 124
  EXPECT_EQ(fb.axes[0].model[31], FakeFirmware::Default(0, 1061));

  for (std::uint8_t n = 0; n < 4; ++n) {
    const auto& ax = ci.axes[n];
    EXPECT_EQ(ax.pls_per_unit, FakeFirmware::Default(n, 1587));
    EXPECT_EQ(ax.ppu_denominator, FakeFirmware::Default(n, 1722));
    EXPECT_EQ(ax.max_vel, FakeFirmware::Default(n, 1589));
    EXPECT_EQ(ax.max_jerk, FakeFirmware::Default(n, 1592));
    // Set to 1 for each axis that is read; entry 4, past the four axes, keeps its 0.
    EXPECT_EQ(ax.feedback_ratio, 1.0);
    EXPECT_EQ(ax.vel_low, FakeFirmware::Default(n, 1281));
    EXPECT_EQ(ax.vel_high, FakeFirmware::Default(n, 1282));
    EXPECT_EQ(ax.jog_vel_low, FakeFirmware::Default(n, 1723));
    EXPECT_EQ(ax.kill_dec, FakeFirmware::Default(n, 1719));
    EXPECT_EQ(ax.sw_mel_value, -2);
    EXPECT_EQ(ax.home_ex_switch_mode, FakeFirmware::Default(n, 1287));
    EXPECT_EQ(ax.home_cross_dis, FakeFirmware::Default(n, 1288));
    EXPECT_EQ(ax.alm_enable, 0u);  // not read at open
  }
  EXPECT_EQ(ci.axes[4].feedback_ratio, 0.0);
  EXPECT_EQ(ci.header.ref_plane, FakeFirmware::Default(0, 2312));
  EXPECT_EQ(ci.header.hand_mode, 0xFF);
  EXPECT_EQ(ci.header.length_arm3, FakeFirmware::Default(0, 2572));
  EXPECT_EQ(ci.header.jerk, FakeFirmware::Default(0, 2309));
  EXPECT_EQ(ci.header.emg_logic, 0u);
}

TEST(ConfigRead, FeatureEntriesAreCopiedUpToTheAxisCountOnly) {
  FakeFirmware fw;
  FeatureBlock fb{};
  ConfigImage ci{};
  ASSERT_EQ(tessa::ReadDevConfig(fw.Reader(), 6, fb, ci), MVX_SUCCESS);
  // The feature ids are read once, with index 0, so entries 1 to 5 have to be byte copies of entry
  // 0. Entries 6 and 7 keep the zeros they started with.
  for (int n = 1; n < 6; ++n)
    EXPECT_EQ(std::memcmp(&fb.axes[n], &fb.axes[0], sizeof fb.axes[0]), 0) << n;
  const tessa::AxisFeatureEntry zero{};
  for (int n = 6; n < 8; ++n) EXPECT_EQ(std::memcmp(&fb.axes[n], &zero, sizeof zero), 0) << n;
}

TEST(ConfigRead, RefusedReadsKeepTheirDefaultsOrFailTheRead) {
  struct Case {
    std::uint8_t index;
    std::uint32_t id;
    bool fails;
  };
  // A read that is needed ends the whole call with the card's status. The others go on with either
  // the word that came back or a fixed default, as the switch below shows for each id.
  const Case cases[] = {
      {0, 1, true},     {0, 4, true},     {0, 1025, true},  {0, 1054, true},
      {2, 1589, true},  {3, 1592, true},  {0, 5, false},    {0, 1061, false},
      {1, 1587, false}, {1, 1722, false}, {2, 1281, false}, {0, 2309, false},
  };
  for (const Case& c : cases) {
    FakeFirmware fw;
    fw.refuse[{c.index, c.id}] = MVX_ERR_DEV_SYSTEM_TIMED_OUT;
    FeatureBlock fb{};
    fb.axis_count = 0xABCD;  // marks "left as it was"
    ConfigImage ci{};
    ci.axes[0].pls_per_unit = 0xABCD;
    MvxErrorCode st = tessa::ReadDevConfig(fw.Reader(), 4, fb, ci);
    if (c.fails) {
      EXPECT_EQ(st, MVX_ERR_DEV_SYSTEM_TIMED_OUT) << c.id;
      EXPECT_EQ(fw.calls.back(), (Call{c.index, c.id}));  // nothing read after it
      // Id 2 is read before ids 4 and 1025, and axis 0 before axis 2, yet both marks are still
      // there: the outputs are filled only when the whole read succeeds.
      EXPECT_EQ(fb.axis_count, 0xABCDu);
      EXPECT_EQ(ci.axes[0].pls_per_unit, 0xABCDu);
      continue;
    }
    ASSERT_EQ(st, MVX_SUCCESS) << c.id;
    EXPECT_EQ(fw.calls.size(), 66u + 28u * 4);
    switch (c.id) {
      case 5:  // status not examined: the word as it came back
        EXPECT_EQ(fb.info_6, FakeFirmware::Default(0, 5));
        break;
      case 1061:
        EXPECT_EQ(fb.axes[3].model[31], FakeFirmware::Default(0, 1061));
        break;
      case 1587:
        // A refused unit factor or denominator becomes 1, so a later division by it stays defined.
        // A refused velocity becomes 0.
        EXPECT_EQ(ci.axes[1].pls_per_unit, 1u);
        break;
      case 1722:
        EXPECT_EQ(ci.axes[1].ppu_denominator, 1u);
        break;
      case 1281:
        EXPECT_EQ(ci.axes[2].vel_low, 0.0);
        // The refusal on axis 2 leaves the value of its neighbour in place.
        EXPECT_EQ(ci.axes[1].vel_low, FakeFirmware::Default(1, 1281));
        break;
      case 2309:
        EXPECT_EQ(ci.header.jerk, 0.0);
        break;
    }
  }
}

TEST(ConfigRead, AxisCountBeyondTheBlocksIsRefusedUnread) {
  FakeFirmware fw;
  FeatureBlock fb{};
  ConfigImage ci{};
  // The blocks hold eight axes, so nine is refused before the first read.
  EXPECT_EQ(tessa::ReadDevConfig(fw.Reader(), 9, fb, ci), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_TRUE(fw.calls.empty());
}

TEST(ConfigImageLayout, FieldTablesMatchTheRecords) {
  // Every keyed field of the table lies inside its record and no two fields
  // overlap; the table is what readers and appliers walk.
  auto width = [](tessa::FieldKind k) {
    return k == tessa::FieldKind::kF64 ? 8u : k == tessa::FieldKind::kU8 ? 1u : 4u;
  };
  auto check = [&](const auto& table, std::size_t record) {
    // One flag per byte of the record. A field of 4 bytes at offset 4 marks bytes 4 to 7, so
    // another that starts at 6 would fail.
    std::vector<bool> used(record, false);
    for (const auto& f : table) {
      // Leaves the lambda on failure, which keeps the loop below from indexing past the flags.
      ASSERT_LE(f.offset + width(f.kind), record);
      for (std::size_t b = f.offset; b < f.offset + width(f.kind); ++b) {
        EXPECT_FALSE(used[b]) << f.offset;
        used[b] = true;
      }
    }
  };
  check(tessa::kConfigHeaderFields, sizeof(tessa::ConfigImageHeader));
  check(tessa::kConfigAxisFields, sizeof(tessa::ConfigImageAxis));
  EXPECT_EQ(std::size(tessa::kConfigHeaderFields), 25u);
  EXPECT_EQ(std::size(tessa::kConfigAxisFields), 120u);
}

}  // namespace
