// SPDX-License-Identifier: GPL-2.0-or-later
#include "objects3d/object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>

namespace retrace {

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads sit in the namespace
// of their types, outside the unnamed one; a failed comparison then shows the coordinates.
void PrintTo(const RotatedVertex& v, std::ostream* out) { *out << "(u " << v.u << ", d " << v.d << ", w " << v.w << ")"; }
void PrintTo(const ProjectedPoint& p, std::ostream* out) { *out << "(" << p.pu << ", " << p.pw << ")"; }

namespace {


// The tests share the global Objects3d. Resetting before each test gives it the rest pose to start
// from, and resetting after keeps a changed pitch or hand-written vertices from leaking into other
// tests of the program.
class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetObjects3dState(); }
  void TearDown() override { ResetObjects3dState(); }
};

TEST_F(ObjectTest, AtRestTheFloorShrinksOnlyPositiveCoordinates) {
  RotateObject();
  // A positive coordinate ends one short of its negative counterpart: 49 against -50, 54 against
  // -55, 112 against -113.
  EXPECT_EQ(Objects3d.RotatedVertices[0], (RotatedVertex{49, 54, -113}));
  EXPECT_EQ(Objects3d.RotatedVertices[4], (RotatedVertex{-50, -55, -113}));
  EXPECT_EQ(Objects3d.RotatedVertices[15], (RotatedVertex{49, 54, 112}));
}

TEST_F(ObjectTest, AtRestProjectedPointsOfTheTwoLongSides) {
  RotateObject();
  ProjectObject();
  // The projection evens that out again: u 49 and u -50 at depth 54 land at 40 and -40. The side
  // at depth -55 comes out larger, at 62.
  const ProjectedPoint expected[8] = {{40, -92}, {40, 92}, {-40, -92}, {-40, 92},
                                      {-62, -142}, {-62, 142}, {62, -142}, {62, 142}};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Objects3d.ProjectedPoints[i], expected[i]) << "vertex " << i;
}

TEST_F(ObjectTest, ProjectionOfSingleValues) {
  struct Case {
    std::int16_t value, depth, projected;
  };
  // The expected values fit value * 256 / (256 + depth), cut toward zero, with a negative value
  // first raised by one: -50 at depth 54 gives -49 * 256 / 310 = -40, and -1 gives 0.
  const Case cases[] = {
      {255, 0, 255}, {-256, 0, -255}, {100, -100, 164}, {-1, 0, 0},     {-40, 0, -39},
      {40, 0, 40},   {-50, 54, -40},  {49, 54, 40},     {0, 200, 0},    {-255, -254, -32512},
  };
  int i = 0;
  for (const Case& c : cases) {
    // u carries the case, w its negation, so both halves of the projection see every value.
    Objects3d.RotatedVertices[i] = RotatedVertex{c.value, c.depth, static_cast<std::int16_t>(-c.value)};
    ++i;
  }
  // No RotateObject before this call, since it would overwrite the vertices set by hand.
  ProjectObject();
  i = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(Objects3d.ProjectedPoints[i].pu, c.projected) << c.value << " at depth " << c.depth;
    ++i;
  }
}

// The twisting column changes the projected points after reading them; projecting again without a
// new rotation rewrites every point as it was, from rotated vertices the projection leaves alone.
TEST_F(ObjectTest, ProjectingAgainRewritesEveryPointFromTheSameVertices) {
  Objects3d.PitchAngle = 123;
  RotateObject();
  ProjectObject();
  // Both are copies, so the later calls cannot change what they are compared with.
  const auto rotated = Objects3d.RotatedVertices;
  const auto first = Objects3d.ProjectedPoints;
  // Filler values, so that a point the second projection skipped would show up as a difference.
  Objects3d.ProjectedPoints.fill(ProjectedPoint{-7, 9});
  ProjectObject();
  EXPECT_EQ(Objects3d.ProjectedPoints, first);
  EXPECT_EQ(Objects3d.RotatedVertices, rotated);
}

TEST_F(ObjectTest, AFullTurnOfThePitchStaysInItsBounds) {
  int u_min = 0, u_max = 0, d_min = 0, d_max = 0, pu_min = 0, pu_max = 0, pw_min = 0, pw_max = 0;
  // The extremes below belong to these 120 pitches, 0 to 357; another step could miss them or find
  // others.
  for (int pitch = 0; pitch < 360; pitch += 3) {
    Objects3d.PitchAngle = static_cast<std::int16_t>(pitch);
    RotateObject();
    ProjectObject();
    for (int i = 0; i < kObjectVertexCount; ++i) {
      const RotatedVertex& v = Objects3d.RotatedVertices[i];
      const ProjectedPoint& p = Objects3d.ProjectedPoints[i];
      u_min = std::min<int>(u_min, v.u), u_max = std::max<int>(u_max, v.u);
      d_min = std::min<int>(d_min, v.d), d_max = std::max<int>(d_max, v.d);
      pu_min = std::min<int>(pu_min, p.pu), pu_max = std::max<int>(pu_max, p.pu);
      pw_min = std::min<int>(pw_min, p.pw), pw_max = std::max<int>(pw_max, p.pw);
    }
  }
  // The sweep reaches the stated extremes exactly.
  EXPECT_EQ(u_min, -75);
  EXPECT_EQ(u_max, 73);
  EXPECT_EQ(d_min, -75);
  EXPECT_EQ(d_max, 73);
  EXPECT_EQ(pu_min, -78);
  EXPECT_EQ(pu_max, 77);
  EXPECT_EQ(pw_min, -158);
  EXPECT_EQ(pw_max, 158);
}

}  // namespace
}  // namespace retrace
