// The WGL half of the call table, for the context layer only.
#pragma once

#include <windows.h>

#include "gl/gl_api.h"
// After <windows.h> and <GL/gl.h>: the extension header needs the types of both. Its
// prototypes give the pointers below their types; nothing links them.
#define WGL_WGLEXT_PROTOTYPES
#include <GL/wglext.h>

namespace gl {

#define LORVANE_WGL(name) extern decltype(&::name) name;
#include "gl/wgl_entries.inc"
#undef LORVANE_WGL

// The extension entry points: null until the context layer finds their extension listed.
#define LORVANE_WGL_EXTENSION(extension, name) extern decltype(&::name) name;
#include "gl/wgl_extension_entries.inc"
#undef LORVANE_WGL_EXTENSION

}  // namespace gl
