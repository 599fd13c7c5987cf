// Where a frustum puts a point of the scene in the window, for the tests that look for objects
// in the picture.
#pragma once

#include "core/camera.h"

struct Pixel {
  double x, y;  // from the window's top left
};

// The window position (in pixels of a width x height client area) at which the frustum shows
// the eye-space point (x, y, z), z < 0 in front of the eye.
inline Pixel ProjectToWindow(const Frustum& f, int width, int height, double x, double y,
                             double z) {
  const double near_x = x * f.znear / -z, near_y = y * f.znear / -z;
  return {(near_x - f.left) / (f.right - f.left) * width,
          (f.top - near_y) / (f.top - f.bottom) * height};
}
