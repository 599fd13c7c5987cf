// Reading triangle strips back out of a recording, and checking which way their faces point.
#pragma once

#include <cstddef>
#include <vector>

#include "support/recording_gl.h"

struct Point {
  double x, y, z;
};

struct RecordedStrip {
  double mode = 0;
  std::vector<Point> normals;  // normals[k] is the normal sent right before vertices[k]
  std::vector<Point> vertices;
};

// Splits the recording into its glBegin/glEnd blocks. Adds a test failure for any call other
// than glBegin, glNormal3fv, glVertex3fv and glEnd, for a vertex not preceded immediately by
// its normal, for a normal not followed by a vertex, and for unbalanced glBegin/glEnd.
std::vector<RecordedStrip> RecordedStrips(const RecordingGL& gl);

struct WindingCount {
  std::size_t outward = 0;
  std::size_t inward = 0;
  std::size_t degenerate = 0;
};

// Winds every triangle of the strip as GL does (odd triangles swap their first two vertices)
// and compares its counter-clockwise face normal with the vertex normals at its corners.
WindingCount CountWinding(const RecordedStrip& strip, double min_doubled_area);

double Length(const Point& p);
