/*
 * Checks the finished knot mesh that the test program's main has built into global arrays. Single
 * points are compared with values derived by hand, then whole-mesh properties are walked: closed
 * seams, lengths of the normals, ring radii and overall size. The tests only read the arrays, so
 * their order does not matter.
 */
#include "core/knots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Nothing here calls BuildKnot: the test program's main builds the mesh, as the viewer's does.

struct KnownVector {
  const char* name;
  // Refers to the mesh element itself, so the table holds no copy.
  const Vec3& actual;
  struct {
    double x, y, z;
  } expected;
};

// At t = 0 the tangent is (0, 22, 15) / sqrt(709), the bend (-1, 0, 0), so the side vector
// T x A is (0, -15, 22) / sqrt(709).
const double kUnit = 1.0 / std::sqrt(709.0);
const double kSideY = -15.0 * kUnit;
const double kSideZ = 22.0 * kUnit;

TEST(KnotMesh, KnownPointsNormalsAndVertices) {
  // Index 125 stands for t = pi/2, so one segment is pi/250. Around a ring, position 0 is the side
  // vector, 8 the bend and 16 and 24 their opposites. A vertex is its path point plus 0.2 times
  // the normal: at [0][8], x = 2/3 - 0.2.
  const KnownVector cases[] = {
      {"KnotPath[0]", KnotPath[0], {2.0 / 3.0, 0, 0}},
      // t = pi/2 and t = pi: catches a wrong step along the curve.
      {"KnotPath[125]", KnotPath[125], {0, -2.0 / 3.0, 0}},
      {"KnotPath[250]", KnotPath[250], {-2.0 / 3.0, 0, 0}},
      {"KnotNormals[0][0]", KnotNormals[0][0], {0, kSideY, kSideZ}},
      {"KnotVertices[0][0]", KnotVertices[0][0], {2.0 / 3.0, 0.2 * kSideY, 0.2 * kSideZ}},
      {"KnotNormals[0][8]", KnotNormals[0][8], {-1, 0, 0}},
      {"KnotVertices[0][8]", KnotVertices[0][8], {2.0 / 3.0 - 0.2, 0, 0}},
      {"KnotNormals[0][16]", KnotNormals[0][16], {0, -kSideY, -kSideZ}},
      {"KnotNormals[0][24]", KnotNormals[0][24], {1, 0, 0}},
      {"KnotVertices[0][24]", KnotVertices[0][24], {2.0 / 3.0 + 0.2, 0, 0}},
  };
  for (const KnownVector& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.actual.x, c.expected.x, 2e-6);
    EXPECT_NEAR(c.actual.y, c.expected.y, 2e-6);
    EXPECT_NEAR(c.actual.z, c.expected.z, 2e-6);
  }
}

void ExpectNear(const Vec3& a, const Vec3& b, double tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(KnotMesh, ClosesAlongTheCurveAndAroundEveryRing) {
  // Both loops include the last index: the arrays hold one extra ring and one extra position per
  // ring that repeat the first, up to rounding.
  for (int j = 0; j <= kKnotSides; ++j) {
    SCOPED_TRACE(testing::Message() << "ring position " << j);
    ExpectNear(KnotVertices[kKnotSegments][j], KnotVertices[0][j], 1e-5);
    ExpectNear(KnotNormals[kKnotSegments][j], KnotNormals[0][j], 1e-5);
  }
  ExpectNear(KnotPath[kKnotSegments], KnotPath[0], 1e-5);
  for (int i = 0; i <= kKnotSegments; ++i) {
    SCOPED_TRACE(testing::Message() << "ring " << i);
    ExpectNear(KnotVertices[i][kKnotSides], KnotVertices[i][0], 1e-5);
    ExpectNear(KnotNormals[i][kKnotSides], KnotNormals[i][0], 1e-5);
  }
}

double Length(const Vec3& v) { return std::sqrt(double{v.x} * v.x + v.y * v.y + v.z * v.z); }

TEST(KnotMesh, NormalLengthsAndRingRadiiStayInTheirBounds) {
  for (int i = 0; i <= kKnotSegments; ++i) {
    for (int j = 0; j <= kKnotSides; ++j) {
      const double normal = Length(KnotNormals[i][j]);
      // The side vector can be shorter than one, so normals are not all unit length. The radius is
      // 0.2 times that length: 0.2 * 0.906 = 0.1812, which is where the lower radius bound of
      // 0.181 comes from. ASSERT stops at the first bad vertex instead of reporting thousands.
      ASSERT_GE(normal, 0.906) << "ring " << i << " position " << j;
      ASSERT_LE(normal, 1.0001) << "ring " << i << " position " << j;
      // A quarter turn from the side vector the normal is the unit bend vector itself.
      if (j == 8 || j == 24) {
        ASSERT_NEAR(normal, 1.0, 1e-5) << "ring " << i << " position " << j;
      }

      const Vec3& p = KnotPath[i];
      const Vec3& v = KnotVertices[i][j];
      const double radius = Length({v.x - p.x, v.y - p.y, v.z - p.z});
      ASSERT_GE(radius, 0.181) << "ring " << i << " position " << j;
      ASSERT_LE(radius, 0.2 + 1e-6) << "ring " << i << " position " << j;
    }
  }
}

struct Box {
  double x, y, z;
};

// Gives the largest distance from the origin along each axis, so a box is half the width of a
// shape centred there. A count of 0 gives a box of zeros.
Box Extent(const Vec3* first, std::size_t count) {
  Box box{0, 0, 0};
  for (const Vec3* v = first; v != first + count; ++v) {
    box.x = std::max(box.x, std::fabs(double{v->x}));
    box.y = std::max(box.y, std::fabs(double{v->y}));
    box.z = std::max(box.z, std::fabs(double{v->z}));
  }
  return box;
}

TEST(KnotMesh, FillsItsBoundingBoxes) {
  struct Case {
    const char* name;
    Box extent;
    Box bound;
  };
  // The tube's bounds are the curve's plus the tube radius: 2.71 + 0.2 = 2.91 and 1.37 + 0.2 =
  // 1.57. The two-dimensional vertex array is walked as one run.
  const Case cases[] = {
      {"centre curve", Extent(KnotPath, std::size(KnotPath)), {2.71, 2.71, 1.37}},
      {"tube surface",
       Extent(&KnotVertices[0][0], sizeof KnotVertices / sizeof(Vec3)),
       {2.91, 2.91, 1.57}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LE(c.extent.x, c.bound.x);
    EXPECT_LE(c.extent.y, c.bound.y);
    EXPECT_LE(c.extent.z, c.bound.z);
    // Reaching almost to the bound rules out a knot drawn too small.
    EXPECT_GE(c.extent.x, c.bound.x - 0.02);
    EXPECT_GE(c.extent.y, c.bound.y - 0.02);
    EXPECT_GE(c.extent.z, c.bound.z - 0.02);
  }
}

}  // namespace
