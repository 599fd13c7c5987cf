// The knot tube as GL receives it: the strips, their order and their faces.
#include <gtest/gtest.h>

#include "app/meshes.h"
#include "core/knots.h"
#include "strips.h"
#include "support/recording_gl.h"

namespace {

// Nothing here calls BuildKnot: the test program's main builds the mesh, as the viewer's does.

bool SameValues(const Point& recorded, const Vec3& stored) {
  // Exact equality, with no tolerance: a recorded entry must be the stored value itself, so a
  // rounded one fails.
  return recorded.x == stored.x && recorded.y == stored.y && recorded.z == stored.z;
}

TEST(DrawKnot, SendsFiveHundredStripsZigZaggingBetweenNeighbouringRings) {
  RecordingGL gl;
  DrawKnot();

  EXPECT_EQ(gl.Count("glBegin"), 500u);
  EXPECT_EQ(gl.Count("glEnd"), 500u);
  // 500 strips of 66 entries make 33000, one normal to each vertex.
  EXPECT_EQ(gl.Count("glNormal3fv"), 33000u);
  EXPECT_EQ(gl.Count("glVertex3fv"), 33000u);

  const std::vector<RecordedStrip> strips = RecordedStrips(gl);
  ASSERT_EQ(strips.size(), 500u);
  int triangles = 0;
  for (int i = 0; i < kKnotSegments; ++i) {
    const RecordedStrip& strip = strips[i];
    SCOPED_TRACE(testing::Message() << "strip " << i);
    EXPECT_EQ(strip.mode, GL_TRIANGLE_STRIP);
    // An ASSERT, since the loop below indexes entries by column and would run past a shorter
    // strip.
    ASSERT_EQ(strip.vertices.size(), 66u);
    for (int j = 0; j <= kKnotSides; ++j) {
      for (int side = 0; side < 2; ++side) {
        const std::size_t k = 2 * j + side;
        // Even entries come from ring i and odd ones from ring i + 1, so k = 5 is column 2 of the
        // next ring.
        ASSERT_TRUE(SameValues(strip.normals[k], KnotNormals[i + side][j])) << "entry " << k;
        ASSERT_TRUE(SameValues(strip.vertices[k], KnotVertices[i + side][j])) << "entry " << k;
      }
    }
    // Each vertex after the first two adds a triangle: 66 give 64, and 500 strips give 32000.
    triangles += static_cast<int>(strip.vertices.size()) - 2;
  }
  EXPECT_EQ(KnotTriangleCount(), triangles);
  EXPECT_EQ(KnotTriangleCount(), 32000);
}

TEST(DrawKnot, EveryTriangleFacesOutward) {
  RecordingGL gl;
  DrawKnot();
  WindingCount total;
  for (const RecordedStrip& strip : RecordedStrips(gl)) {
    const WindingCount count = CountWinding(strip, 1e-9);
    total.outward += count.outward;
    total.inward += count.inward;
    total.degenerate += count.degenerate;
  }
  EXPECT_EQ(total.inward, 0u);
  EXPECT_EQ(total.degenerate, 0u);
  // The full count is needed too, because an empty recording would also meet the two zeros above.
  EXPECT_EQ(total.outward, 32000u);
}

}  // namespace
