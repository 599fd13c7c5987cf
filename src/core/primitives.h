// A unit sphere at the origin as latitude bands of triangle strips.
#pragma once

// Triangles of the sphere drawn last; 0 until the first DrawSphere.
extern int SphereTriangles;

// Sends the sphere to GL with its outward unit normals; slices and stacks are at least 1.
void DrawSphere(int slices, int stacks);
