/*
 * Pins the firmware's per-model profile data to literal expected values, so that a changed table
 * entry or word mapping fails here. One test walks a table of expected rows, looks each board type
 * up and compares its counts, chip words and feature words. The others cover types that have no
 * profile, features that set single models apart, and the mapping from axis feature ids to word
 * indices. That mapping matters to the first three tests as well, since they index the feature
 * words through it or through fixed word constants. The tests share no mutable state and can run
 * in any order.
 */
#include "simcard/firmware/model_profiles.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "simcard/protocol/fw_params.h"

namespace {

using namespace simcard::fw;

struct Row {
  std::uint8_t type;
  std::uint32_t axes, groups, per_group;
  std::uint16_t chip;
  std::uint8_t variant;
  std::uint32_t extra;
  std::uint32_t motion_features;
  std::uint32_t axis_flags;
};

// per_group caps a single group and is not a share of the axes: 0xA8 has 6 axes and 3 groups, yet
// one group may take all 6.
constexpr Row kRows[] = {
    {0xA7, 4, 2, 4, 0x9641, 0, 0, 0x090F3D07, 0x37FDF7}, {0xA8, 6, 3, 6, 0x9661, 1, 0, 0x390F3D1F, 0x37FDF7},
    {0xA9, 4, 2, 2, 0x9641, 1, 0, 0x01012001, 0x3685F7}, {0xAA, 8, 4, 8, 0x9681, 0, 0, 0xF90D3F7F, 0x37FDF7},
    {0xAB, 8, 4, 2, 0x9681, 1, 0, 0x01012001, 0x3685F7}, {0xAC, 4, 2, 2, 0x9641, 2, 0, 0x01012101, 0x3685F7},
    {0xAD, 4, 2, 2, 0x9641, 1, 0, 0x00000001, 0x3785F7}, {0xAE, 4, 1, 4, 0x9641, 2, 0, 0x03003907, 0x37FDF7},
    {0xAF, 8, 4, 8, 0x9681, 3, 0, 0x01052003, 0x3685F7}, {0xB4, 4, 2, 4, 0x7941, 3, 16, 0x090F3D07, 0x37FDF7},
    {0xB5, 8, 4, 8, 0x7981, 3, 32, 0x090F3D07, 0x37FDF7},
};

// The size check catches a model added without a row here, which the loop over the rows alone
// would miss.
TEST(ModelProfiles, TableOfTheElevenModels) {
  ASSERT_EQ(ModelProfiles().size(), std::size(kRows));
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.type);
    const ModelProfile* p = FindModelProfile(r.type);
    // Has to be an ASSERT: the checks below dereference p.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->axis_count, r.axes);
    EXPECT_EQ(p->group_count, r.groups);
    EXPECT_EQ(p->max_axes_per_group, r.per_group);
    EXPECT_EQ(p->chip_id, r.chip);
    EXPECT_EQ(p->variant, r.variant);
    EXPECT_EQ(p->extra, r.extra);
    // The axis count is held twice, as a field and as a device info word, and the two must agree.
    EXPECT_EQ(p->device_info[kDevInfoAxisCount], r.axes);
    EXPECT_EQ(p->motion_features(), r.motion_features);
    EXPECT_EQ(p->axis_feature_flags(), r.axis_flags);
    EXPECT_EQ(p->device_info[kDevInfo4], 0x7FFFFFFFu);
    EXPECT_EQ(p->device_info[kDevInfoEmgFeatures], 3u);
    // Words common to every model.
    EXPECT_EQ(p->axis_features[kAxFeatMinVel], 1u);
    EXPECT_EQ(p->axis_features[kAxFeatZero], 0u);
    EXPECT_EQ(p->axis_features[AxisFeatureWordOf(simcard::FWP_AX_1030)], 0xBu);
    EXPECT_EQ(p->axis_features[AxisFeatureWordOf(simcard::FWP_AX_1044)], 0x7Fu);
    EXPECT_EQ(p->axis_features[AxisFeatureWordOf(simcard::FWP_AX_1050)], 0x1Du);
    EXPECT_EQ(p->axis_features[AxisFeatureWordOf(simcard::FWP_AX_1055)], 0xFFFFu);
    EXPECT_EQ(p->axis_features[AxisFeatureWordOf(simcard::FWP_AX_1061)], 7u);
  }
}

TEST(ModelProfiles, TypesOutsideTheTableHaveNoProfile) {
  // Besides the extremes, these probe the table's edges: 0xA6 and 0xB6 lie just outside it, and
  // 0xB0 to 0xB3 fill the gap between 0xAF and 0xB4.
  for (std::uint8_t t : {0x00, 0x27, 0xA6, 0xB0, 0xB1, 0xB2, 0xB3, 0xB6, 0xFF}) EXPECT_EQ(FindModelProfile(t), nullptr);
  // The board type is the top byte of the 32-bit word: 0xAA00F000 gives 0xAA.
  EXPECT_EQ(BoardTypeOf(0xAA00F000u), 0xAA);
}

TEST(ModelProfiles, FeatureGatesOfTheSpecialModels) {
  int robots = 0;
  for (const ModelProfile& p : ModelProfiles()) robots += (p.motion_features() & kMotionFeatRobot) ? 1 : 0;
  // Together with the check on 0xAE below, this proves that no other model has the robot bit.
  EXPECT_EQ(robots, 1);
  const ModelProfile* ae = FindModelProfile(0xAE);
  EXPECT_TRUE(ae->motion_features() & kMotionFeatRobot);
  EXPECT_EQ(ae->group_count, 1u);

  const ModelProfile* ad = FindModelProfile(0xAD);
  // Compared for equality, not masked: this model must have no motion feature besides lines.
  EXPECT_EQ(ad->motion_features(), kMotionFeatLine);
  EXPECT_EQ(ad->axis_features[kAxFeatMaxVel], 1000000u);
  EXPECT_EQ(ad->axis_features[kAxFeatMaxAcc], 100000000u);
  EXPECT_EQ(ad->axis_features[kAxFeatMaxDec], 100000000u);
  EXPECT_EQ(ad->axis_features[AxisFeatureWordOf(simcard::FWP_AX_1054)], 0xF0001u);

  const ModelProfile* aa = FindModelProfile(0xAA);
  EXPECT_FALSE(aa->motion_features() & kMotionFeatCam);
  EXPECT_TRUE(aa->motion_features() & kMotionFeatGantry);
  EXPECT_EQ(aa->axis_features[AxisFeatureWordOf(simcard::FWP_AX_1048)], 0xFFu);

  const ModelProfile* a8 = FindModelProfile(0xA8);
  EXPECT_EQ(a8->axis_features[kAxFeatMinAcc], 1000u);
  EXPECT_EQ(a8->axis_features[kAxFeatMinDec], 1000u);

  // The master-ring models carry the words of type 0xA7.
  const ModelProfile* a7 = FindModelProfile(0xA7);
  for (std::uint8_t t : {0xB4, 0xB5}) {
    const ModelProfile* p = FindModelProfile(t);
    // Starts at 1 because word 0 may differ: 0xB5 has 8 axes where 0xA7 has 4, so the axis count
    // cannot match. The axis feature words are compared in full.
    for (std::size_t i = 1; i < kDeviceInfoWords; ++i) EXPECT_EQ(p->device_info[i], a7->device_info[i]);
    for (std::size_t i = 0; i < kAxisFeatureWords; ++i) EXPECT_EQ(p->axis_features[i], a7->axis_features[i]);
  }
}

TEST(ModelProfiles, AxisFeatureIdsAndTheirWords) {
  EXPECT_EQ(AxisFeatureWordOf(simcard::FWP_AX_FEATURE_FLAGS), 0);
  EXPECT_EQ(AxisFeatureWordOf(simcard::FWP_AX_FEATURE_MAX_VEL), 2);
  EXPECT_EQ(AxisFeatureWordOf(simcard::FWP_AX_FEATURE_MAX_ACC), 4);
  EXPECT_EQ(AxisFeatureWordOf(simcard::FWP_AX_FEATURE_MAX_DEC), 6);
  // Written as byte offset over word size: 0x20 / 4 is word 8, and 0x80 / 4 below is word 32.
  EXPECT_EQ(AxisFeatureWordOf(simcard::FWP_AX_1029), 0x20 / 4);
  EXPECT_EQ(AxisFeatureWordOf(simcard::FWP_AX_1040), 0x40 / 4);
  EXPECT_EQ(AxisFeatureWordOf(simcard::FWP_AX_1047), 0x58 / 4);
  EXPECT_EQ(AxisFeatureWordOf(simcard::FWP_AX_1060), 0x7C / 4);
  EXPECT_EQ(AxisFeatureWordOf(simcard::FWP_AX_1061), 0x80 / 4);
  // An id without a feature word gives -1, so a caller must check the result before using it as an
  // index.
  EXPECT_EQ(AxisFeatureWordOf(simcard::FWP_AX_1037), -1);
  EXPECT_EQ(AxisFeatureWordOf(simcard::FWP_AX_1046), -1);
}

}  // namespace
