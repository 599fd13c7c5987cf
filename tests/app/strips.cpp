/*
 * Turns a flat recording of GL calls into strips of normals and vertices, then sorts a strip's
 * triangles by whether they face the way their corner normals point. RecordedStrips reports a
 * malformed call sequence as a non-fatal failure and carries on, so its caller still gets what
 * could be gathered. CountWinding pairs normals with vertices by index, so it needs a strip that
 * holds a normal for each vertex.
 */
#include "strips.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Point ToPoint(const GLCall& call) { return {call.args.at(0), call.args.at(1), call.args.at(2)}; }

Point Minus(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Point Cross(const Point& a, const Point& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

double Length(const Point& p) { return std::sqrt(Dot(p, p)); }

std::vector<RecordedStrip> RecordedStrips(const RecordingGL& gl) {
  std::vector<RecordedStrip> strips;
  bool inside = false;
  bool normal_pending = false;
  for (std::size_t k = 0; k < gl.calls.size(); ++k) {
    const GLCall& call = gl.calls[k];
    if (call.name == "glBegin") {
      EXPECT_FALSE(inside) << "nested glBegin at call " << k;
      inside = true;
      strips.emplace_back().mode = call.args.at(0);
    } else if (call.name == "glEnd") {
      EXPECT_TRUE(inside) << "glEnd without glBegin at call " << k;
      EXPECT_FALSE(normal_pending) << "strip ends on a normal at call " << k;
      inside = false;
      normal_pending = false;
    } else if (call.name == "glNormal3fv") {
      EXPECT_TRUE(inside) << "normal outside glBegin/glEnd at call " << k;
      EXPECT_FALSE(normal_pending) << "two normals in a row at call " << k;
      // A normal before the first glBegin has no strip to join and is dropped; one after a glEnd
      // still joins the strip just ended.
      if (!strips.empty()) strips.back().normals.push_back(ToPoint(call));
      normal_pending = true;
    } else if (call.name == "glVertex3fv") {
      EXPECT_TRUE(inside) << "vertex outside glBegin/glEnd at call " << k;
      EXPECT_TRUE(normal_pending) << "vertex without its normal right before it at call " << k;
      if (!strips.empty()) strips.back().vertices.push_back(ToPoint(call));
      normal_pending = false;
    } else {
      ADD_FAILURE() << "unexpected GL call " << call.name << " at call " << k;
    }
  }
  EXPECT_FALSE(inside) << "the last glBegin is never ended";
  return strips;
}

WindingCount CountWinding(const RecordedStrip& strip, double min_doubled_area) {
  WindingCount count;
  // Written as k + 2 < size because the size is unsigned: size - 2 would wrap for a strip of fewer
  // than two vertices.
  for (std::size_t k = 0; k + 2 < strip.vertices.size(); ++k) {
    // For k = 1 the corners are taken as vertices 2, 1, 3, which undoes the strip's alternating
    // direction.
    const std::size_t first = k % 2 == 0 ? k : k + 1;
    const std::size_t second = k % 2 == 0 ? k + 1 : k;
    const Point& a = strip.vertices[first];
    const Point& b = strip.vertices[second];
    const Point& c = strip.vertices[k + 2];
    const Point face = Cross(Minus(b, a), Minus(c, a));
    // The cross product's length is twice the triangle's area, hence the doubled threshold.
    if (Length(face) < min_doubled_area) {
      ++count.degenerate;
      continue;
    }
    const Point& n0 = strip.normals[k];
    const Point& n1 = strip.normals[k + 1];
    const Point& n2 = strip.normals[k + 2];
    const Point corner_normals{n0.x + n1.x + n2.x, n0.y + n1.y + n2.y, n0.z + n1.z + n2.z};
    // Only the sign matters, so the summed normals need no scaling; a product of exactly 0 counts
    // as inward.
    if (Dot(face, corner_normals) > 0) {
      ++count.outward;
    } else {
      ++count.inward;
    }
  }
  return count;
}
