// The GL binding's call table. Nothing in the program links libGL or libGLU: every GL call goes
// through a pointer in namespace gl, filled by gl::LoadLibraries and replaceable by tests.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

namespace gl {

#define LORVANE_GL(name) extern decltype(&::name) name;
#include "gl/gl_entries.inc"
#undef LORVANE_GL

extern decltype(&::gluErrorString) gluErrorString;

// GL 1.2's edge clamp; GL 1.1 headers may lack it.
inline constexpr GLenum kClampToEdge = 0x812F;

}  // namespace gl
