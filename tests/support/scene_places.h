// Where the scene puts its objects, for the tests that look for them in the picture: the same
// rows as the scene pass, in scene coordinates before the projection.
#pragma once

#include <cmath>
#include <numbers>

#include "app/scene_layout.h"
#include "core/knots.h"

struct Place {
  double x, y, z;
};

constexpr Place AsPlace(ScenePlace p) { return {p.x, p.y, p.z}; }

// The moving sphere's centre for an orbit value.
inline Place MovingSphere(long double orbit) {
  const OrbitPlace p = MovingSpherePlace(orbit);
  return {static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z)};
}
inline constexpr Place kFixedSphere = AsPlace(kFixedSpherePlace);
// Where the two knot rows are moved to.
inline constexpr Place kFirstKnot = AsPlace(kFirstKnotPlace);
inline constexpr Place kSecondKnot = AsPlace(kSecondKnotPlace);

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
