// The WGL half of the call table, for the context layer only.
#pragma once

#include <windows.h>

#include "gl/gl_api.h"
// After <windows.h> and <GL/gl.h>: the extension header needs the types of both.
#include <GL/wglext.h>

namespace gl {

#define LORVANE_WGL(name) extern decltype(&::name) name;
#include "gl/wgl_entries.inc"
#undef LORVANE_WGL

// The extension entry points: null until the context layer finds their extension listed.
// WGL_ARB_extensions_string
extern PFNWGLGETEXTENSIONSSTRINGARBPROC wglGetExtensionsStringARB;
// WGL_ARB_pixel_format
extern PFNWGLCHOOSEPIXELFORMATARBPROC wglChoosePixelFormatARB;
// WGL_ARB_pbuffer
extern PFNWGLCREATEPBUFFERARBPROC wglCreatePbufferARB;
extern PFNWGLGETPBUFFERDCARBPROC wglGetPbufferDCARB;
extern PFNWGLRELEASEPBUFFERDCARBPROC wglReleasePbufferDCARB;
extern PFNWGLDESTROYPBUFFERARBPROC wglDestroyPbufferARB;
extern PFNWGLQUERYPBUFFERARBPROC wglQueryPbufferARB;
// WGL_ARB_render_texture
extern PFNWGLBINDTEXIMAGEARBPROC wglBindTexImageARB;
extern PFNWGLRELEASETEXIMAGEARBPROC wglReleaseTexImageARB;

}  // namespace gl
