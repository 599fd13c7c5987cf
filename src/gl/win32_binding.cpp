// The binding on Windows: opengl32.dll and glu32.dll opened with LoadLibrary, never linked, so
// a machine without them gets the viewer's error box instead of a loader failure.
#include <float.h>

#include "core/report.h"
#include "gl/gl_binding.h"
#include "gl/gl_loader.h"
#include "gl/wgl_api.h"

namespace gl {

const char* const kGLLibrary = "OpenGL32.dll";
const char* const kGLULibrary = "GLU32.dll";

#define LORVANE_WGL(name) decltype(&::name) name = nullptr;
#include "gl/wgl_entries.inc"
#undef LORVANE_WGL

PFNWGLGETEXTENSIONSSTRINGARBPROC wglGetExtensionsStringARB = nullptr;
PFNWGLCHOOSEPIXELFORMATARBPROC wglChoosePixelFormatARB = nullptr;
PFNWGLCREATEPBUFFERARBPROC wglCreatePbufferARB = nullptr;
PFNWGLGETPBUFFERDCARBPROC wglGetPbufferDCARB = nullptr;
PFNWGLRELEASEPBUFFERDCARBPROC wglReleasePbufferDCARB = nullptr;
PFNWGLDESTROYPBUFFERARBPROC wglDestroyPbufferARB = nullptr;
PFNWGLQUERYPBUFFERARBPROC wglQueryPbufferARB = nullptr;
PFNWGLBINDTEXIMAGEARBPROC wglBindTexImageARB = nullptr;
PFNWGLRELEASETEXIMAGEARBPROC wglReleaseTexImageARB = nullptr;

namespace {

HMODULE gl_library_handle = nullptr;
HMODULE glu_library_handle = nullptr;

void* Export(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

bool ResolveAll(HMODULE library) {
  bool complete = loader::ResolveGL(Export, library);
#define LORVANE_WGL(name) complete &= loader::Resolve(Export, library, #name, gl::name);
#include "gl/wgl_entries.inc"
#undef LORVANE_WGL
  return complete;
}

}  // namespace

bool LoadLibraries(const char* gl_library, const char* glu_library) {
  if (gl_library_handle == nullptr) {
    gl_library_handle = LoadLibraryA(gl_library);
    if (gl_library_handle == nullptr) {
      Report("GL: cannot load %s (error %lu)", gl_library, GetLastError());
      return false;
    }
  }
  if (!ResolveAll(gl_library_handle)) return false;

  if (glu_library_handle == nullptr) glu_library_handle = LoadLibraryA(glu_library);
  if (glu_library_handle == nullptr) {
    Report("GLU: cannot load %s (error %lu)", glu_library, GetLastError());
  } else {
    loader::Resolve(Export, glu_library_handle, "gluErrorString", gluErrorString);
  }
  return true;
}

void* GetProcAddress(const char* name) {
  if (wglGetProcAddress == nullptr) return nullptr;
  return reinterpret_cast<void*>(wglGetProcAddress(name));
}

// x87 and SSE alike: the CRT's control word covers both on x64.
void MaskFloatingPointExceptions() { _controlfp(_MCW_EM, _MCW_EM); }

}  // namespace gl
