// A view for drawing test pictures in unit coordinates, for the tests of both editions that
// draw into a window or an off-screen buffer and read the pixels back.
#pragma once

#include "gl/gl_api.h"

// The unit square over the whole viewport of a size x size target, (0, 0) at the bottom left.
inline void UnitSquareView(int size) {
  gl::glViewport(0, 0, size, size);
  gl::glMatrixMode(GL_PROJECTION);
  gl::glLoadIdentity();
  gl::glOrtho(0, 1, 0, 1, -1, 1);
  gl::glMatrixMode(GL_MODELVIEW);
  gl::glLoadIdentity();
}
