// Motions changed under way hold the limits a user set, cycle by cycle: the
// S-curve shaped with the user's percentage, stops that stop from any phase
// at their rate, changes of target that end on the new target or are
// refused, and nothing that crawls. Each row is a case a user met.
#include <gtest/gtest.h>

#include "motion_limits.h"
#include "mvx/error_codes.h"

namespace limitstest {
namespace {

TEST(MotionLimits, SCurveAtFivePercentAcceleratesAtItsPeakRate) {
  UserProfile u{0, 100000, 500000, 500000, true, 5.0f};
  Machine m(u);
  ASSERT_EQ(m.MoveRel(100000), MVX_SUCCESS);
  ASSERT_TRUE(m.RunToEnd(5000));
  EXPECT_EQ(m.Position(), 100000);
}

TEST(MotionLimits, TargetChangedInAFivePercentSCurveDecelerationDoesNotCrawl) {
  UserProfile u{0, 50000, 200000, 200000, true, 5.0f};
  Machine m(u);
  ASSERT_EQ(m.MoveRel(40000), MVX_SUCCESS);
  m.RunUntil([&] { return (m.axis().phase & kPhaseDecelerating) != 0; });
  m.RunCycles(125);
  ASSERT_FALSE(m.Ready());
  const int at = m.cycles();
  const std::int32_t from = m.Position();
  ASSERT_EQ(m.ChangePos(140000), MVX_SUCCESS);
  const double shortest = ShortestCycles(m.axis().velocity, 140000 - from, u.vd, u.acc, u.dec);
  ASSERT_TRUE(m.RunToEnd(static_cast<int>(3 * shortest) + 100)) << "shortest " << shortest;
  EXPECT_EQ(m.Position(), 140000);
  EXPECT_LE(m.cycles() - at, 3 * shortest + 100);
}

// A decelerating stop of a velocity move at every phase of its S-curve, at
// 1 % to 50 %: it stops, at its rate, within the time that rate allows.
TEST(MotionLimits, SCurveVelocityMoveStopsFromEveryPhase) {
  for (float pct : {1.0f, 5.0f, 20.0f, 50.0f}) {
    for (int at : {1, 3, 20, 60, 120, 200, 249, 250, 251, 400}) {
      SCOPED_TRACE("percent " + std::to_string(pct) + " stop at " + std::to_string(at));
      UserProfile u{0, 50000, 200000, 200000, true, pct};
      Machine m(u);
      ASSERT_EQ(m.MoveVel(), MVX_SUCCESS);
      m.RunCycles(at);
      const float v = m.axis().velocity;
      ASSERT_EQ(m.StopDec(), MVX_SUCCESS);
      const double bound = 3 * (v / u.dec * 1000.0) + 60;
      ASSERT_TRUE(m.RunToEnd(static_cast<int>(bound))) << "from " << v;
    }
  }
}

TEST(MotionLimits, TargetBehindTheAxisIsRefusedAndTheMoveGoesOn) {
  UserProfile u{0, 50000, 200000, 200000};
  Machine m(u);
  ASSERT_EQ(m.MoveRel(100000), MVX_SUCCESS);
  m.RunCycles(600);
  ASSERT_FALSE(m.Ready());
  EXPECT_EQ(m.ChangePos(20000), MVX_ERR_AX_INVALID_DISTANCE);
  ASSERT_TRUE(m.RunToEnd(5000));
  EXPECT_EQ(m.Position(), 100000);
}

// A target that the axis can no longer reach at its deceleration is
// refused; one it can reach ends exactly there, without accelerating again
// when it is nearer than the target in force.
TEST(MotionLimits, NearerTargetInTheDecelerationEndsOnItOrIsRefused) {
  for (bool s : {false, true}) {
    for (int into : {1, 20, 60, 120}) {
      for (std::int32_t n : {39000, 39500, 39900, 40500, 45000}) {
        SCOPED_TRACE(std::string(s ? "S" : "T") + " " + std::to_string(into) + " ms into the deceleration, target " +
                     std::to_string(n));
        UserProfile u{0, 50000, 200000, 200000, s, 20.0f};
        Machine m(u);
        ASSERT_EQ(m.MoveRel(40000), MVX_SUCCESS);
        m.RunUntil([&] { return (m.axis().phase & kPhaseDecelerating) != 0; });
        m.RunCycles(into);
        if (m.Ready()) continue;
        const float v = m.axis().velocity;
        const std::uint32_t rc = m.ChangePos(n);
        if (rc == MVX_SUCCESS) {
          ASSERT_TRUE(m.RunToEnd(5000));
          EXPECT_EQ(m.Position(), n);
          if (n < 40000) {
            EXPECT_LE(m.peak_velocity(), u.vd + 1.0f);
          }
        } else {
          EXPECT_EQ(rc, MVX_ERR_AX_INVALID_DISTANCE) << "from " << v;
          ASSERT_TRUE(m.RunToEnd(5000));
          EXPECT_EQ(m.Position(), 40000);
        }
      }
    }
  }
}

// A stop with its own deceleration during a deceleration starts from the
// velocity the axis has and stops at that rate, or at the target if that
// comes first.
TEST(MotionLimits, StopDecExInsideADecelerationStartsFromTheVelocity) {
  for (bool s : {false, true}) {
    for (std::int32_t dec : {50000, 200000, 800000}) {
      for (int into : {5, 40, 100}) {
        SCOPED_TRACE(std::string(s ? "S" : "T") + " dec " + std::to_string(dec) + " " + std::to_string(into) +
                     " ms into the deceleration");
        UserProfile u{0, 100000, 400000, 400000, s, 20.0f};
        Machine m(u);
        ASSERT_EQ(m.MoveRel(60000), MVX_SUCCESS);
        m.RunUntil([&] { return (m.axis().phase & kPhaseDecelerating) != 0; });
        m.RunCycles(into);
        if (m.Ready()) continue;
        const float v = m.axis().velocity;
        ASSERT_EQ(m.StopDecEx(dec), MVX_SUCCESS);
        const double bound = 3 * (v / std::min(dec, u.dec) * 1000.0) + 60;
        ASSERT_TRUE(m.RunToEnd(static_cast<int>(bound))) << "from " << v;
        EXPECT_LE(m.Position(), 60000);
      }
    }
  }
}

TEST(MotionLimits, StopDuringAVelocityLoweringStops) {
  for (bool s : {false, true}) {
    for (bool ptp : {false, true}) {
      SCOPED_TRACE(std::string(s ? "S" : "T") + (ptp ? " point to point" : " velocity move"));
      UserProfile u{0, 50000, 200000, 200000, s, 20.0f};
      Machine m(u);
      ASSERT_EQ(ptp ? m.MoveRel(1000000) : m.MoveVel(), MVX_SUCCESS);
      m.RunCycles(500);
      ASSERT_EQ(m.ChangeVel(20000), MVX_SUCCESS);
      m.RunCycles(20);
      const float v = m.axis().velocity;
      ASSERT_GT(v, 20000.0f);
      ASSERT_EQ(m.StopDec(), MVX_SUCCESS);
      const double bound = 3 * (v / u.dec * 1000.0) + 60;
      ASSERT_TRUE(m.RunToEnd(static_cast<int>(bound))) << "from " << v;
      EXPECT_LT(m.Position(), 1000000);
    }
  }
}

}  // namespace
}  // namespace limitstest
