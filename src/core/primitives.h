// A unit sphere at the origin as latitude bands of triangle strips, computed as it is walked:
// app/meshes sends it to GL.
#pragma once

#include "core/Geometry.h"

// Walks the bands from the +y pole down, and in each band its slices + 1 columns from longitude
// 0 (towards +z) round to 2 pi (the last column repeats the first). Each column has a vertex on
// the band's upper edge and one on its lower; on the unit sphere each is its own outward normal.
// The angles are running sums in double, the vertices floats; nothing is allocated.
//   SphereWalk sphere(slices, stacks);   // slices and stacks at least 1
//   while (sphere.NextBand())
//     while (sphere.NextColumn()) use(sphere.Upper(), sphere.Lower());
class SphereWalk {
 public:
  SphereWalk(int slices, int stacks);

  // Moves to the next band, before its first column; false after the last band.
  bool NextBand();
  // Moves to the next column of the band; false after its last.
  bool NextColumn();
  const Vec3& Upper() const { return upper_; }
  const Vec3& Lower() const { return lower_; }

 private:
  int slices_, stacks_;
  int band_ = -1, column_ = 0;
  double longitude_step_, latitude_step_;
  double upper_latitude_, lower_latitude_;
  double cos_upper_ = 0, cos_lower_ = 0, longitude_ = 0;
  Vec3 upper_{}, lower_{};
};

// Triangles of the sphere of slices x stacks as these strips: two per slice in every band.
int SphereTriangles(int slices, int stacks);
