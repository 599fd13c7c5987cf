// The knot tube: computed once at start-up into static arrays; app/meshes sends it to GL as
// triangle strips, ring i to ring i + 1.
#pragma once

#include "core/Geometry.h"

inline constexpr int kKnotSegments = 500;  // strips along the curve
inline constexpr int kKnotSides = 32;      // quads around the tube
inline constexpr float kKnotTubeRadius = 0.2f;

extern Vec3 KnotPath[kKnotSegments + 1];
extern Vec3 KnotVertices[kKnotSegments + 1][kKnotSides + 1];
extern Vec3 KnotNormals[kKnotSegments + 1][kKnotSides + 1];

// Fills the three arrays. Runs once at start-up, right after the floating-point exceptions are
// masked and before the form exists; calls no GL.
void BuildKnot();

// Triangles of the tube as strips: 500 strips x 32 quads x 2.
int KnotTriangleCount();
