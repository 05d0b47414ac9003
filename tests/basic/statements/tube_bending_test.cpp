// Tube bending: the worked cases, the refusals and random round trips from
// corner points to feeds, rotations and bends and back.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "zeb/krvzebbasic.h"

namespace {

// Corner points of a tube, one for each index across the four arrays, with r as the bend radius at
// that corner and 0 at both ends. ToYbc passes the length of x for all of them, so they must be
// equally long.
struct Points {
  std::vector<double> x, y, z, r;
};

// Feeds, rotations, bends and radii as the conversion wrote them. rc starts at -1, which no test
// expects, so a result that was not set cannot pass for success.
struct Ybc {
  std::vector<double> feed, rot, bend, radius;
  int32_t rc = -1;
};

// Converts points to bending steps. The outputs are two places longer than `count` and filled with
// -7, a value that marks places the library did not touch, both past the end and after a refusal.
Ybc ToYbc(const Points& p, uint32_t count) {
  Ybc o;
  o.feed.assign(count + 2, -7.0);
  o.rot.assign(count + 2, -7.0);
  o.bend.assign(count + 2, -7.0);
  o.radius.assign(count + 2, -7.0);
  o.rc = ZBAS_XYZToYBC(p.x.data(), p.y.data(), p.z.data(), p.r.data(), static_cast<uint32_t>(p.x.size()),
                       o.feed.data(), o.rot.data(), o.bend.data(), o.radius.data(), count);
  return o;
}

// The way back, with the same -7 filling. The number of pieces is taken from `feed`; callers pass
// `rot` and `radius` at that length and `bend` with one value fewer, since a bend lies between two
// pieces.
Points ToXyz(const std::vector<double>& feed, const std::vector<double>& rot, const std::vector<double>& bend,
             const std::vector<double>& radius, uint32_t count, int32_t* rc) {
  Points o;
  o.x.assign(count + 2, -7.0);
  o.y.assign(count + 2, -7.0);
  o.z.assign(count + 2, -7.0);
  o.r.assign(count + 2, -7.0);
  *rc = ZBAS_YBCToXYZ(feed.data(), rot.data(), bend.data(), radius.data(), static_cast<uint32_t>(feed.size()),
                      o.x.data(), o.y.data(), o.z.data(), o.r.data(), count);
  return o;
}

TEST(TubeBending, RightAngleBothWays) {
  const Ybc y = ToYbc({{0, 10, 10}, {0, 0, 10}, {0, 0, 0}, {0, 1, 0}}, 4);
  ASSERT_EQ(y.rc, 0);
  // A bend uses up radius * tan(angle / 2) of the piece on either side: 1 * tan(45 degrees) = 1,
  // so 10 becomes 9 for both feeds.
  EXPECT_DOUBLE_EQ(y.feed[0], 9.0);
  EXPECT_DOUBLE_EQ(y.feed[1], 9.0);
  EXPECT_DOUBLE_EQ(y.rot[0], 0.0);
  EXPECT_NEAR(y.bend[0], 90.0, 1e-12);
  EXPECT_DOUBLE_EQ(y.radius[0], 1.0);
  EXPECT_DOUBLE_EQ(y.feed[2], 0.0);  // cleared up to count
  EXPECT_DOUBLE_EQ(y.feed[4], -7.0);  // nothing past it

  int32_t rc = -1;
  const Points p = ToXyz({9, 9}, {0, 0}, {90}, {1, 1}, 4, &rc);
  ASSERT_EQ(rc, 0);
  // The reverse sum: 9 of straight tube plus the 1 taken by the bend puts the corner at 10.
  const double want[3][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(p.x[i], want[i][0], 1e-12) << i;
    EXPECT_NEAR(p.y[i], want[i][1], 1e-12) << i;
    EXPECT_NEAR(p.z[i], want[i][2], 1e-12) << i;
  }
  EXPECT_EQ(p.r[0], 0.0);
  EXPECT_EQ(p.r[1], 1.0);
  EXPECT_EQ(p.r[2], 0.0);
  EXPECT_EQ(p.r[3], 0.0);
  EXPECT_EQ(p.x[4], -7.0);
}

TEST(TubeBending, HalfTurnSplitsAndJoins) {
  int32_t rc = -1;
  // Feed 5, a half-turn of radius 2, feed 5, a right angle of radius 1, feed 3.
  const Points p = ToXyz({5, 5, 3}, {0, 0, 0}, {180, 90}, {2, 1, 0}, 6, &rc);
  ASSERT_EQ(rc, 0);
  // Two corner points for the half-turn, 2 apart across the tube's run.
  EXPECT_NEAR(p.x[1], 7.0, 1e-12);
  // A half-turn has no single corner where its two straight pieces would meet, so it is written as
  // two right angles. The first corner lies at feed 5 plus radius 2, which is 7, and the second is
  // 2 + 2 = 4 further along y.
  EXPECT_NEAR(p.x[2], 7.0, 1e-9);
  EXPECT_NEAR(p.y[2], 4.0, 1e-9);
  EXPECT_EQ(p.r[1], 2.0);
  EXPECT_EQ(p.r[2], 2.0);
  EXPECT_EQ(p.r[3], 1.0);
  EXPECT_EQ(p.r[5], 0.0);

  // Three feeds give four points, and the split half-turn adds one. The zero-filled places after
  // those five are cut off, as they would count as coincident points.
  Points back{std::vector<double>(p.x.begin(), p.x.begin() + 5), std::vector<double>(p.y.begin(), p.y.begin() + 5),
              std::vector<double>(p.z.begin(), p.z.begin() + 5), std::vector<double>(p.r.begin(), p.r.begin() + 5)};
  const Ybc y = ToYbc(back, 6);
  ASSERT_EQ(y.rc, 0);
  // The two right angles of radius 2 join into one bend again, and the later entries move up by
  // one place.
  EXPECT_NEAR(y.bend[0], 180.0, 1e-9);
  EXPECT_NEAR(y.bend[1], 90.0, 1e-9);
  EXPECT_EQ(y.bend[2], 0.0);  // the freed place
  EXPECT_NEAR(y.feed[0], 5.0, 1e-9);
  EXPECT_NEAR(y.feed[1], 5.0, 1e-9);
  EXPECT_NEAR(y.feed[2], 3.0, 1e-9);
  EXPECT_EQ(y.feed[3], 0.0);
  EXPECT_EQ(y.radius[0], 2.0);
  EXPECT_EQ(y.radius[1], 1.0);
}

TEST(TubeBending, Refusals) {
  struct Case {
    const char* what;
    Points p;
    uint32_t count;
    int32_t rc;
  };
  // The first case has points 0.005 apart. In the second, radius 5 needs 5 * tan(45 degrees) = 5
  // of pieces only 2 long. The last two show the limits on size: at least three points, and a
  // `count` greater than their number.
  const Case cases[] = {
      {"coincident", {{0, 10, 10.005}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}}, 4, 1},
      {"bend does not fit", {{0, 2, 2}, {0, 0, 2}, {0, 0, 0}, {0, 5, 0}}, 4, 3},
      {"two points", {{0, 10}, {0, 0}, {0, 0}, {0, 0}}, 4, 4},
      {"count equal to n", {{0, 10, 10}, {0, 0, 10}, {0, 0, 0}, {0, 1, 0}}, 3, 4},
  };
  for (const Case& c : cases) {
    const Ybc y = ToYbc(c.p, c.count);
    EXPECT_EQ(y.rc, c.rc) << c.what;
    // Code 4 is decided before the outputs are touched. The other codes come after the feeds have
    // been cleared but before a radius is written.
    if (c.rc == 4) {
      EXPECT_EQ(y.feed[0], -7.0) << c.what;  // nothing written
    } else {
      EXPECT_EQ(y.feed[0], 0.0) << c.what;  // cleared
      EXPECT_EQ(y.radius[0], -7.0) << c.what;
    }
  }
  int32_t rc = -1;
  struct Back {
    std::vector<double> feed;
    std::vector<double> bend;
    uint32_t count;
  };
  // The cases are one piece without a bend, room for two points where three are needed, no room,
  // and a half-turn whose split needs four points where three fit.
  const Back backs[] = {{{9}, {}, 4}, {{9, 9}, {90}, 2}, {{9, 9}, {90}, 0}, {{9, 9}, {180}, 3}};
  for (const Back& b : backs) {
    const std::vector<double> rot(b.feed.size(), 0.0), rad(b.feed.size(), 1.0);
    const Points p = ToXyz(b.feed, rot, b.bend, rad, b.count, &rc);
    EXPECT_EQ(rc, 4) << b.count;
    EXPECT_EQ(p.x[0], -7.0) << b.count;
  }
}

TEST(TubeBending, StraightRunAndSnapping) {
  // The middle point lies on the line, so its angle is 0 and radius 1 takes nothing from the
  // pieces: the feeds stay 4 and 6.
  const Ybc y = ToYbc({{0, 4, 10}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}}, 4);
  ASSERT_EQ(y.rc, 0);
  EXPECT_EQ(y.bend[0], 0.0);
  EXPECT_EQ(y.rot[0], 0.0);
  EXPECT_DOUBLE_EQ(y.feed[0], 4.0);
  EXPECT_DOUBLE_EQ(y.feed[1], 6.0);

  // A bend of 0 keeps the tube on the x axis, then a tiny rotation moves
  // nothing: a y of about -0.0004 after a bend is written as 0.
  int32_t rc = -1;
  const double a = -0.0004 / 10.0 * 180.0 / 3.14159265358979323846;  // bend angle giving y ~ -0.0004
  const Points p = ToXyz({10, 10}, {0, 0}, {a}, {0, 0}, 4, &rc);
  ASSERT_EQ(rc, 0);
  // The comparison is exact because the small value, about 10 * sin(-0.0023 degrees), must have
  // been replaced by 0 and not just be close to it.
  EXPECT_EQ(p.y[2], 0.0);
  EXPECT_NE(p.x[2], 0.0);
}

// Random polylines in the machine's start frame: the first piece along +x
// and the first bend turning toward +y in the xy plane.
TEST(TubeBending, RandomRoundTrips) {
  std::mt19937 rng(41);
  // The ranges stay clear of the special cases: angles below 180 are not split in two, angles from
  // 20 up keep the bend plane well defined, and rotations within 170 cannot flip sign at the
  // half-turn. The seed is fixed, so a failing trial can be repeated.
  std::uniform_real_distribution<double> len(20.0, 60.0), ang(20.0, 150.0), rot(-170.0, 170.0), rad(0.5, 3.0);
  for (int trial = 0; trial < 200; ++trial) {
    const int bends = 1 + trial % 6;
    std::vector<double> feed, rotation, bend, radius;
    for (int k = 0; k < bends; ++k) {
      bend.push_back(ang(rng));
      rotation.push_back(k == 0 ? 0.0 : rot(rng));
      radius.push_back(rad(rng));
    }
    for (int k = 0; k <= bends; ++k) feed.push_back(len(rng));
    rotation.push_back(0.0);
    radius.push_back(0.0);
    const uint32_t count = static_cast<uint32_t>(bends) + 4;
    int32_t rc = -1;
    const Points p = ToXyz(feed, rotation, bend, radius, count, &rc);
    ASSERT_EQ(rc, 0);
    const std::size_t n = static_cast<std::size_t>(bends) + 2;
    bool near_zero = false;
    for (std::size_t i = 0; i < n; ++i) {
      // An exact 0 does not count, since snapping leaves it as it is.
      for (double v : {p.x[i], p.y[i], p.z[i]}) near_zero = near_zero || (v != 0.0 && std::fabs(v) < 0.01);
    }
    if (near_zero) continue;  // snapping would differ from the input
    Points pts{std::vector<double>(p.x.begin(), p.x.begin() + n), std::vector<double>(p.y.begin(), p.y.begin() + n),
               std::vector<double>(p.z.begin(), p.z.begin() + n), std::vector<double>(p.r.begin(), p.r.begin() + n)};
    const Ybc y = ToYbc(pts, count);
    ASSERT_EQ(y.rc, 0) << trial;
    for (int k = 0; k <= bends; ++k) EXPECT_NEAR(y.feed[k], feed[k], 1e-6) << trial;
    for (int k = 0; k < bends; ++k) {
      EXPECT_NEAR(y.bend[k], bend[k], 1e-6) << trial;
      EXPECT_NEAR(y.rot[k], rotation[k], 1e-6) << trial << " " << k;
      EXPECT_EQ(y.radius[k], radius[k]) << trial;
    }
    // ToYbc returns arrays longer than the tube. They are cut to the used lengths because ToXyz
    // takes the number of pieces from the size of `feed`.
    const Points again = ToXyz(std::vector<double>(y.feed.begin(), y.feed.begin() + bends + 1),
                               std::vector<double>(y.rot.begin(), y.rot.begin() + bends + 1),
                               std::vector<double>(y.bend.begin(), y.bend.begin() + bends),
                               std::vector<double>(y.radius.begin(), y.radius.begin() + bends + 1), count, &rc);
    ASSERT_EQ(rc, 0);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_NEAR(again.x[i], pts.x[i], 1e-6) << trial;
      EXPECT_NEAR(again.y[i], pts.y[i], 1e-6) << trial;
      EXPECT_NEAR(again.z[i], pts.z[i], 1e-6) << trial;
    }
  }
}

}  // namespace
