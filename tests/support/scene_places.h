// Where the scene puts its objects, for the tests that look for them in the picture: the same
// rows as the scene pass, in scene coordinates before the projection.
#pragma once

#include <cmath>
#include <numbers>

#include "core/knots.h"

struct Place {
  double x, y, z;
};

// The moving sphere's centre for an orbit value.
inline Place MovingSphere(long double orbit) {
  return {3.0, static_cast<double>(std::sin(orbit / 4)), -static_cast<double>(orbit)};
}
inline constexpr Place kFixedSphere{-2, -1, -19};
// Where the two knot rows are moved to.
inline constexpr Place kFirstKnot{-2, -1, -14};
inline constexpr Place kSecondKnot{0, 0, -25};

// Point i of the knot's centre line in a knot row: turned about Y, then about X (as GL applies
// glRotatef(X) then glRotatef(Y) to it), then moved.
inline Place KnotPoint(int i, Place translate, double rot_x_deg, double rot_y_deg) {
  const Vec3 p = KnotPath[i];
  const double ry = rot_y_deg * std::numbers::pi / 180, rx = rot_x_deg * std::numbers::pi / 180;
  const double x1 = p.x * std::cos(ry) + p.z * std::sin(ry);
  const double z1 = -p.x * std::sin(ry) + p.z * std::cos(ry);
  const double y2 = p.y * std::cos(rx) - z1 * std::sin(rx);
  const double z2 = p.y * std::sin(rx) + z1 * std::cos(rx);
  return {x1 + translate.x, y2 + translate.y, z2 + translate.z};
}
