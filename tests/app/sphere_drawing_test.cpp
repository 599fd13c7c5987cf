// The sphere as GL receives it: its bands, its first vertices, its faces and its count.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/meshes.h"
#include "core/primitives.h"
#include "strips.h"
#include "support/recording_gl.h"

namespace {

void ExpectNear(const Point& actual, const Point& expected, double tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

struct SphereSize {
  int slices;
  int stacks;
};

class DrawSphereShape : public testing::TestWithParam<SphereSize> {};

TEST_P(DrawSphereShape, BandsOfUnitVerticesWithOutwardFaces) {
  const auto [slices, stacks] = GetParam();
  RecordingGL gl;
  DrawSphere(slices, stacks);

  const std::vector<RecordedStrip> strips = RecordedStrips(gl);
  // Stops the test on a wrong band count, so front() and back() after the loop have strips to
  // read.
  ASSERT_EQ(strips.size(), static_cast<std::size_t>(stacks));
  int triangles = 0;
  for (std::size_t band = 0; band < strips.size(); ++band) {
    const RecordedStrip& strip = strips[band];
    SCOPED_TRACE(testing::Message() << "band " << band);
    EXPECT_EQ(strip.mode, GL_TRIANGLE_STRIP);
    // Two vertices per column and one more column than slices, because the first column is
    // repeated at the end: 96 slices give 194.
    ASSERT_EQ(strip.vertices.size(), static_cast<std::size_t>(2 * (slices + 1)));
    for (std::size_t k = 0; k < strip.vertices.size(); ++k) {
      const Point& v = strip.vertices[k];
      const Point& n = strip.normals[k];
      // On a unit sphere about the origin the outward normal equals the position, so the two must
      // match exactly.
      ASSERT_TRUE(n.x == v.x && n.y == v.y && n.z == v.z) << "normal differs at vertex " << k;
      ASSERT_NEAR(Length(v), 1.0, 1e-6) << "vertex " << k;
    }
    // The last column closes the band onto the first.
    const std::size_t last = strip.vertices.size() - 2;
    // The closing column is compared with a tolerance, as sine and cosine of a full turn need not
    // round to the values at zero.
    ExpectNear(strip.vertices[last], strip.vertices[0], 1e-6);
    ExpectNear(strip.vertices[last + 1], strip.vertices[1], 1e-6);
    // Upper edge above lower edge: the bands run from +y down to -y.
    EXPECT_GT(strip.vertices[0].y, strip.vertices[1].y);

    const WindingCount winding = CountWinding(strip, 1e-9);
    EXPECT_EQ(winding.inward, 0u);
    // Only the pole bands hold zero-area triangles, one per slice.
    const bool pole_band = band == 0 || band + 1 == strips.size();
    // A pole band has two triangles per slice, and the one with two corners at the pole has no
    // area. In the 4x2 sphere both bands are pole bands, with 4 such triangles each.
    EXPECT_EQ(winding.degenerate, pole_band ? static_cast<std::size_t>(slices) : 0u);
    triangles += static_cast<int>(strip.vertices.size()) - 2;
  }
  // The poles are compared exactly, unlike the other positions: the first vertex sent must have y
  // = 1 and the last y = -1.
  EXPECT_EQ(strips.front().vertices.front().y, 1.0);
  EXPECT_EQ(strips.back().vertices.back().y, -1.0);
  // The expected count includes the zero-area pole triangles: 7x3 gives 3 strips of 14, so 42.
  EXPECT_EQ(SphereTriangles(slices, stacks), triangles);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DrawSphereShape,
                         testing::Values(SphereSize{96, 96}, SphereSize{4, 2}, SphereSize{7, 3},
                                         SphereSize{3, 7}),
                         [](const testing::TestParamInfo<SphereSize>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, and they must be unique; this gives names such as 7x3.
                           return std::to_string(info.param.slices) + "x" +
                                  std::to_string(info.param.stacks);
                         });

TEST(DrawSphere, ViewerSphereStartsAtThePoleAndStepsDownByOneStack) {
  RecordingGL gl;
  DrawSphere(96, 96);
  EXPECT_EQ(SphereTriangles(96, 96), 18432);
  const std::vector<RecordedStrip> strips = RecordedStrips(gl);
  ASSERT_EQ(strips.size(), 96u);
  ASSERT_EQ(strips[0].vertices.size(), 194u);
  const double step = std::numbers::pi / 96;
  ExpectNear(strips[0].vertices[0], {0, 1, 0}, 1e-7);
  // One stack down from the pole at longitude 0, the height is the cosine of the step and the
  // reach towards +z is its sine.
  ExpectNear(strips[0].vertices[1], {0, std::cos(step), std::sin(step)}, 1e-7);
  EXPECT_NEAR(strips[0].vertices[1].y, 0.99946, 1e-5);
  EXPECT_NEAR(strips[0].vertices[1].z, 0.03272, 1e-5);
}

TEST(DrawSphere, FourByTwoAlternatesThePolesWithTheEquator) {
  RecordingGL gl;
  DrawSphere(4, 2);
  // Longitude 0 faces +z, a quarter turn faces +x.
  const Point equator[] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 0, 1}};
  const Point north{0, 1, 0};
  const Point south{0, -1, 0};

  const std::vector<RecordedStrip> strips = RecordedStrips(gl);
  ASSERT_EQ(strips.size(), 2u);
  // Four slices make five columns of two vertices, hence 10; the equator list repeats its first
  // point for the fifth.
  for (const RecordedStrip& strip : strips) ASSERT_EQ(strip.vertices.size(), 10u);
  for (int column = 0; column < 5; ++column) {
    SCOPED_TRACE(testing::Message() << "column " << column);
    ExpectNear(strips[0].vertices[2 * column], north, 1e-7);
    // The same equator points are the lower edge of the first band and the upper edge of the
    // second, so the halves meet without a gap.
    ExpectNear(strips[0].vertices[2 * column + 1], equator[column], 1e-7);
    ExpectNear(strips[1].vertices[2 * column], equator[column], 1e-7);
    ExpectNear(strips[1].vertices[2 * column + 1], south, 1e-7);
  }
  EXPECT_EQ(SphereTriangles(4, 2), 16);
}

}  // namespace
