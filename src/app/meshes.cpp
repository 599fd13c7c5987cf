/*
 * Walks the precomputed knot rings and the sphere's bands, sending each as one triangle strip that
 * alternates between its two edges.
 */
#include "app/meshes.h"

#include "core/knots.h"
#include "core/primitives.h"
#include "gl/gl_api.h"

void DrawKnot() {
  for (int i = 0; i < kKnotSegments; ++i) {
    gl::glBegin(GL_TRIANGLE_STRIP);
    // The bound is inclusive to close the tube: kKnotSides + 1 vertex pairs give 2 * kKnotSides
    // triangles, and the arrays need that extra column.
    for (int j = 0; j <= kKnotSides; ++j) {
      gl::glNormal3fv(&KnotNormals[i][j].x);
      gl::glVertex3fv(&KnotVertices[i][j].x);
      gl::glNormal3fv(&KnotNormals[i + 1][j].x);
      gl::glVertex3fv(&KnotVertices[i + 1][j].x);
    }
    gl::glEnd();
  }
}

void DrawSphere(int slices, int stacks) {
  SphereWalk sphere(slices, stacks);
  while (sphere.NextBand()) {
    gl::glBegin(GL_TRIANGLE_STRIP);
    while (sphere.NextColumn()) {
      // On the unit sphere the outward normal is the position itself.
      gl::glNormal3fv(&sphere.Upper().x);
      gl::glVertex3fv(&sphere.Upper().x);
      gl::glNormal3fv(&sphere.Lower().x);
      gl::glVertex3fv(&sphere.Lower().x);
    }
    gl::glEnd();
  }
}
