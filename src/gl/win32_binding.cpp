// The binding on Windows: opengl32.dll and glu32.dll opened with LoadLibrary, never linked, so
// a machine without them gets the viewer's error box instead of a loader failure.

#include <cstdio>

#include "base/win32_error.h"
#include "gl/gl_binding.h"
#include "gl/gl_loader.h"
#include "gl/wgl_api.h"

namespace gl {

const char* const kGLLibrary = "OpenGL32.dll";
const char* const kGLULibrary = "GLU32.dll";

#define LORVANE_WGL(name) decltype(&::name) name = nullptr;
#include "gl/wgl_entries.inc"
#undef LORVANE_WGL

#define LORVANE_WGL_EXTENSION(extension, name) decltype(&::name) name = nullptr;
#include "gl/wgl_extension_entries.inc"
#undef LORVANE_WGL_EXTENSION

namespace loader {

void* Open(const char* name, char* error, std::size_t size) {
  HMODULE library = LoadLibraryA(name);
  if (library == nullptr) {
    char why[400];
    DescribeWin32Error(GetLastError(), why, sizeof why);
    std::snprintf(error, size, "LoadLibrary(%s) failed: %s", name, why);
  }
  return reinterpret_cast<void*>(library);
}

void* Symbol(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

bool ResolvePlatform(void* library) {
  bool complete = true;
#define LORVANE_WGL(name) complete &= Resolve(Symbol, library, #name, gl::name);
#include "gl/wgl_entries.inc"
#undef LORVANE_WGL
  return complete;
}

}  // namespace loader

void* GetProcAddress(const char* name) {
  if (wglGetProcAddress == nullptr) return nullptr;
  return reinterpret_cast<void*>(wglGetProcAddress(name));
}

}  // namespace gl
