// The G and M code table, entry by entry.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "api/gcode/gm_code_table.h"

namespace {

using mvx::gcode::g_GMCodeGroupMap;

// Compares the shared G and M lookup tables with hand-written lists of code and group. The first
// two tests pair a size check with a lookup of each listed code, so a missing, extra or regrouped
// entry fails. The last test asks both tables for absent codes and then checks the sizes again,
// because all three tests read the same global object.
TEST(GcodeTable, EveryGEntry) {
  // G keys are the code number times ten, so 421 is G42.1 and 10 is G1.
  const std::map<int, int> expected = {
      {40, 0},    {100, 0},   {270, 0},   {280, 0},   {290, 0},   {530, 0},   {920, 0},
      {0, 1},     {10, 1},    {20, 1},    {21, 1},    {30, 1},    {31, 1},    {50, 1},
      {730, 1},   {740, 1},   {760, 1},   {800, 1},   {810, 1},   {820, 1},   {830, 1},
      {840, 1},   {850, 1},   {860, 1},   {870, 1},   {880, 1},   {890, 1},   {170, 2},
      {180, 2},   {190, 2},   {900, 3},   {910, 3},   {200, 6},   {210, 6},   {400, 7},
      {410, 7},   {420, 7},   {421, 7},   {430, 8},   {440, 8},   {490, 8},   {540, 12},
      {550, 12},  {560, 12},  {570, 12},  {580, 12},  {590, 12},  {620, 13},  {640, 13},
      {3108, 14}, {3109, 14}, {3110, 14}, {3111, 14}, {3112, 15}, {3113, 15}, {3114, 15},
      {3115, 16}, {3116, 16}, {3117, 17}, {3118, 17},
  };
  // A std::map drops repeated keys, so a code listed twice above would leave fewer than 60 entries
  // and stop the test here.
  ASSERT_EQ(expected.size(), 60u);
  EXPECT_EQ(g_GMCodeGroupMap.GMap().size(), 60u);
  for (const auto& [code, group] : expected) {
    // No listed group is -1, so a lookup that succeeds without writing the group still fails.
    int found = -1;
    EXPECT_TRUE(g_GMCodeGroupMap.FindG(code, &found)) << code;
    EXPECT_EQ(found, group) << code;
  }
}

TEST(GcodeTable, EveryMEntry) {
  const std::map<int, int> expected = {
      {3001, 0}, {3002, 0}, {3003, 0}, {3031, 0}, {3097, 1}, {3098, 1}, {3099, 1}, {3100, 1},
  };
  EXPECT_EQ(g_GMCodeGroupMap.MMap().size(), 8u);
  for (const auto& [code, group] : expected) {
    int found = -1;
    EXPECT_TRUE(g_GMCodeGroupMap.FindM(code, &found)) << code;
    EXPECT_EQ(found, group) << code;
  }
}

TEST(GcodeTable, LookupsOfMissingCodesChangeNothing) {
  // G0.5 (5), a macro call (2500), the custom M3 (3004) and the marker (3101)
  // are in neither map; looking them up inserts nothing.
  for (int code : {5, 2500, 2000, 3004, 3101, -1}) {
    // No listed group is 99, so a miss that overwrites the output is noticed.
    int group = 99;
    EXPECT_FALSE(g_GMCodeGroupMap.FindG(code, &group)) << code;
    EXPECT_FALSE(g_GMCodeGroupMap.FindM(code, &group)) << code;
    EXPECT_EQ(group, 99);
  }
  // A lookup through operator[] would add a default entry for each absent code and raise these
  // counts.
  EXPECT_EQ(g_GMCodeGroupMap.GMap().size(), 60u);
  EXPECT_EQ(g_GMCodeGroupMap.MMap().size(), 8u);
}

}  // namespace
