// Where the scene puts its four objects and how finely the sphere is cut: the scene pass draws
// with these, and the tests look for the objects in the picture with them.
#pragma once

#include <cmath>

struct ScenePlace {
  float x, y, z;
};

// The two knot rows: the same knot list, the second turned further about both axes.
inline constexpr ScenePlace kFirstKnotPlace{-2, -1, -14};
inline constexpr ScenePlace kSecondKnotPlace{0, 0, -25};
inline constexpr long double kSecondKnotTurnX = 90.0L;  // degrees, added to the knots' turn
inline constexpr long double kSecondKnotTurnY = 45.0L;

inline constexpr ScenePlace kFixedSpherePlace{-2, -1, -19};

// The moving sphere's centre, at extended precision: it swings in depth with the orbit and
// bobs with the sine of a quarter of it, taken as radians.
struct OrbitPlace {
  long double x, y, z;
};
inline OrbitPlace MovingSpherePlace(long double orbit) {
  return {3.0L, std::sin(orbit / 4), -orbit};
}

inline constexpr int kSphereSlices = 96;
inline constexpr int kSphereStacks = 96;
