// The binding on Linux: libGL and libGLU opened with dlopen, GLX through the same table.
#include <dlfcn.h>

#include <cfenv>

#include "core/report.h"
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

namespace {

void* gl_library_handle = nullptr;
void* glu_library_handle = nullptr;

void* Symbol(void* library, const char* name) { return dlsym(library, name); }

bool ResolveAll(void* library) {
  bool complete = loader::ResolveGL(Symbol, library);
#define LORVANE_GLX(name) complete &= loader::Resolve(Symbol, library, #name, gl::name);
#include "gl/glx_entries.inc"
#undef LORVANE_GLX
  return complete;
}

}  // namespace

bool LoadLibraries(const char* gl_library, const char* glu_library) {
  if (gl_library_handle == nullptr) {
    gl_library_handle = dlopen(gl_library, RTLD_NOW | RTLD_LOCAL);
    if (gl_library_handle == nullptr) {
      Report("GL: %s", dlerror());
      return false;
    }
  }
  if (!ResolveAll(gl_library_handle)) return false;

  if (glu_library_handle == nullptr)
    glu_library_handle = dlopen(glu_library, RTLD_NOW | RTLD_LOCAL);
  if (glu_library_handle == nullptr) {
    Report("GLU: %s", dlerror());
  } else {
    loader::Resolve(Symbol, glu_library_handle, "gluErrorString", gluErrorString);
  }
  return true;
}

void* GetProcAddress(const char* name) {
  if (glXGetProcAddressARB == nullptr) return nullptr;
  return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

void MaskFloatingPointExceptions() { fedisableexcept(FE_ALL_EXCEPT); }

}  // namespace gl
