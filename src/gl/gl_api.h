// The GL binding's call table. Nothing in the program links the GL or GLU library: every GL
// call goes through a pointer in namespace gl, filled by gl::LoadLibraries and replaceable by
// tests.
#pragma once

// The platform's own GL and GLU headers (src/gl/posix or src/gl/win32, chosen by the build).
#include "gl_headers.h"

namespace gl {

#define LORVANE_GL(name) extern decltype(&::name) name;
#include "gl/gl_entries.inc"
#undef LORVANE_GL

extern decltype(&::gluErrorString) gluErrorString;

// GL 1.2's edge clamp; GL 1.1 headers may lack it.
inline constexpr GLenum kClampToEdge = 0x812F;

}  // namespace gl
