// The path command classes: every (kind, axis count, direction) cell, the
// answers outside a class's axis counts, and the names of the codes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "basic/core/path_cmd.h"
#include "mvx/path_commands.h"

namespace {

// One row of the expected table. The axis range decides whether codes is consulted; outside it,
// family selects the rule for the answer. Each count from min_axes to max_axes needs an entry in
// codes.
struct Kind {
  int kind;
  int min_axes, max_axes;
  // axis count -> {direction 0, direction 1}
  std::map<int, std::pair<int, int>> codes;
  const char* family;  // "axes": 0 outside; "circle": by direction; "helix": 3-axis D0 outside
};

// Built once, on the first call. Kind 7 has no row because the factory makes no object for it. To
// read a row: kind 4 with 2 axes answers 5 for direction 0 and 6 for direction 1, while the "axes"
// rows repeat one code for both directions.
const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> k = {
      {0, 2, 4, {{2, {2, 2}}, {3, {8, 8}}, {4, {10, 10}}}, "axes"},
      {1, 2, 4, {{2, {1, 1}}, {3, {7, 7}}, {4, {9, 9}}}, "axes"},
      {2, 2, 8, {{2, {12, 12}}, {3, {14, 14}}, {4, {16, 16}}, {5, {18, 18}}, {6, {20, 20}}, {7, {83, 83}}, {8, {85, 85}}}, "axes"},
      {3, 2, 8, {{2, {11, 11}}, {3, {13, 13}}, {4, {15, 15}}, {5, {17, 17}}, {6, {19, 19}}, {7, {82, 82}}, {8, {84, 84}}}, "axes"},
      {4, 2, 2, {{2, {5, 6}}}, "circle"},
      {5, 2, 2, {{2, {3, 4}}}, "circle"},
      {6, 2, 2, {{2, {87, 89}}}, "circle"},
      {8, 2, 2, {{2, {51, 53}}}, "circle"},
      {9, 2, 2, {{2, {50, 52}}}, "circle"},
      {10, 3, 8, {{3, {26, 28}}, {4, {31, 33}}, {5, {35, 37}}, {6, {39, 41}}, {7, {43, 45}}, {8, {47, 49}}}, "helix"},
      {11, 3, 8, {{3, {25, 27}}, {4, {30, 32}}, {5, {34, 36}}, {6, {38, 40}}, {7, {42, 44}}, {8, {46, 48}}}, "helix"},
      {12, 3, 8, {{3, {94, 96}}, {4, {98, 100}}, {5, {102, 104}}, {6, {106, 108}}, {7, {110, 112}}, {8, {114, 116}}}, "helix"},
      {13, 3, 8, {{3, {93, 95}}, {4, {97, 99}}, {5, {101, 103}}, {6, {105, 107}}, {7, {109, 111}}, {8, {113, 115}}}, "helix"},
      {14, 3, 8, {{3, {59, 61}}, {4, {63, 65}}, {5, {67, 69}}, {6, {71, 73}}, {7, {75, 77}}, {8, {79, 81}}}, "helix"},
      {15, 3, 8, {{3, {58, 60}}, {4, {62, 64}}, {5, {66, 68}}, {6, {70, 72}}, {7, {74, 76}}, {8, {78, 80}}}, "helix"},
  };
  return k;
}

// Walks 15 kinds, 11 axis counts and 4 directions, 660 objects in all.
TEST(PathCmd, EveryCellOfEveryKindAnswersItsCodeAndAxisCheck) {
  for (const Kind& k : Kinds()) {
    // Runs past both ends of the widest range, 2 to 8, so each kind also meets counts it does not
    // accept.
    for (int axes = 0; axes <= 10; ++axes) {
      // -3 and 7 show that any direction other than 0 selects the second code, though the object
      // keeps the number it was given.
      for (int direction : {0, 1, -3, 7}) {
        SCOPED_TRACE("kind " + std::to_string(k.kind) + " axes " + std::to_string(axes) + " direction " +
                     std::to_string(direction));
        // The factory makes an object even for a count the kind cannot take; the refusal comes
        // from IsAxisCountValid.
        auto cmd = zeb::CreatePathCMD(static_cast<std::uint16_t>(axes), direction, k.kind);
        ASSERT_NE(cmd, nullptr);
        EXPECT_EQ(cmd->axis_count(), axes);
        EXPECT_EQ(cmd->direction(), direction);
        const bool valid = axes >= k.min_axes && axes <= k.max_axes;
        EXPECT_EQ(cmd->IsAxisCountValid(), valid);
        const int d = direction != 0 ? 1 : 0;
        // 0 stays the expected answer for the "axes" family outside its range. It is also the
        // value of MVX_PATH_END, so a caller must ask IsAxisCountValid and not judge by the code.
        int expected = 0;
        if (valid) {
          // at() throws if a valid count has no entry, where operator[] would quietly add a zero
          // pair.
          const auto& pair = k.codes.at(axes);
          expected = d ? pair.second : pair.first;
        } else if (std::string(k.family) == "circle") {
          // A circle ignores the count: kind 4 with 5 axes and direction 7 still answers 6.
          expected = d ? k.codes.at(2).second : k.codes.at(2).first;
        } else if (std::string(k.family) == "helix") {
          // A helix out of range drops the direction as well: kind 10 with 9 axes answers 26 for
          // direction 1, not 28.
          expected = k.codes.at(3).first;
        }
        EXPECT_EQ(cmd->GetCmdCode(), expected);
      }
    }
  }
}

TEST(PathCmd, KindSevenAndKindsOutsideTheRangeMakeNoObject) {
  EXPECT_EQ(zeb::CreatePathCMD(2, 1, 7), nullptr);
  EXPECT_EQ(zeb::CreatePathCMD(2, 0, 16), nullptr);
  EXPECT_EQ(zeb::CreatePathCMD(2, 0, -1), nullptr);
  // The factory makes the kind's own class.
  EXPECT_NE(dynamic_cast<zeb::PathCMD_HELIXA*>(zeb::CreatePathCMD(8, 0, 14).get()), nullptr);
  // The temporary object lives until the end of the full expression, so the raw pointer is valid
  // for the cast.
  EXPECT_NE(dynamic_cast<zeb::PathCMD_ABSLine*>(zeb::CreatePathCMD(2, 0, 1).get()), nullptr);
}

TEST(PathCmd, TheNamesOfTheCodesFollowTheirClassesAndTheTwoHelixAliasesMeetTheirCodes) {
  static_assert(MVX_PATH_LINE_2AX == 2 && MVX_PATH_ABSCIRC_D1 == 4 && MVX_PATH_HELIX_3AX_D0 == 26);
  static_assert(MVX_PATH_HELIX_4AX_D0 == 31 && MVX_PATH_HELIXA_8AX_D1 == 81 && MVX_PATH_DELAY == 29);
  // The names without a direction suffix stand for direction 1: the 4-axis helix is 33 here, while
  // its D0 name above is 31.
  static_assert(MVX_PATH_HELIX_4AX == 33 && MVX_PATH_HELIX_4AX_D1 == 33);
  static_assert(MVX_PATH_HELIX_5AX == 37 && MVX_PATH_HELIX_5AX_D1 == 37);
  static_assert(MVX_PATH_END == 0 && MVX_PATH_DO == 90 && MVX_PATH_HELIX3P_8AX_D1 == 116);
  EXPECT_EQ(zeb::CreatePathCMD(4, 1, 10)->GetCmdCode(), MVX_PATH_HELIX_4AX_D1);
  EXPECT_EQ(zeb::CreatePathCMD(8, 0, 3)->GetCmdCode(), MVX_PATH_ABSPTP_8AX);
}

}  // namespace
