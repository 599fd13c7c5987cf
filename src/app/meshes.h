// The core's meshes sent to GL in immediate mode, a normal before every vertex; the scene
// records each once into a display list. Both need a current context and issue only glBegin,
// glNormal3fv, glVertex3fv and glEnd.
#pragma once

// The knot tube of BuildKnot: 500 strips, ring i to ring i + 1.
void DrawKnot();

// The unit sphere at the origin, one strip per latitude band, SphereTriangles(slices, stacks)
// triangles; slices and stacks at least 1.
void DrawSphere(int slices, int stacks);
