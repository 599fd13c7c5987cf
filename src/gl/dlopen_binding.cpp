// The binding on Linux: libGL and libGLU opened with dlopen, GLX through the same table.
#include <dlfcn.h>

#include <cstdio>

#include "base/report.h"
#include "gl/gl_binding.h"
#include "gl/gl_loader.h"
#include "gl/glx_api.h"

namespace gl {

const char* const kGLLibrary = "libGL.so.1";
const char* const kGLULibrary = "libGLU.so.1";

#define LORVANE_GLX(name) decltype(&::name) name = nullptr;
#include "gl/glx_entries.inc"
#undef LORVANE_GLX

BindTexImageFn glXBindTexImageEXT = nullptr;
ReleaseTexImageFn glXReleaseTexImageEXT = nullptr;

namespace loader {

void* Open(const char* name, char* error, std::size_t size) {
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) std::snprintf(error, size, "%s", dlerror());
  return library;
}

void* Symbol(void* library, const char* name) { return dlsym(library, name); }

bool ResolvePlatform(void* library) {
  bool complete = true;
#define LORVANE_GLX(name) complete &= Resolve(Symbol, library, #name, gl::name);
#include "gl/glx_entries.inc"
#undef LORVANE_GLX
  return complete;
}

}  // namespace loader

void* GetProcAddress(const char* name) {
  if (glXGetProcAddressARB == nullptr) return nullptr;
  return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

}  // namespace gl
