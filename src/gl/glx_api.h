// The GLX half of the call table, for the context layer only.
#pragma once

#include <GL/glx.h>

#include "gl/gl_api.h"

namespace gl {

#define LORVANE_GLX(name) extern decltype(&::name) name;
#include "gl/glx_entries.inc"
#undef LORVANE_GLX

// GLX_EXT_texture_from_pixmap; null until the context layer finds the extension.
using BindTexImageFn = void (*)(Display*, GLXDrawable, int, const int*);
using ReleaseTexImageFn = void (*)(Display*, GLXDrawable, int);
extern BindTexImageFn glXBindTexImageEXT;
extern ReleaseTexImageFn glXReleaseTexImageEXT;

}  // namespace gl
