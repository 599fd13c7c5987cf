#include "gl/gl_binding.h"

#include <dlfcn.h>

#include <cfenv>

#include "core/report.h"
#include "gl/glx_api.h"

namespace gl {

#define LORVANE_GL(name) decltype(&::name) name = nullptr;
#include "gl/gl_entries.inc"
#undef LORVANE_GL
#define LORVANE_GLX(name) decltype(&::name) name = nullptr;
#include "gl/glx_entries.inc"
#undef LORVANE_GLX

decltype(&::gluErrorString) gluErrorString = nullptr;
BindTexImageFn glXBindTexImageEXT = nullptr;
ReleaseTexImageFn glXReleaseTexImageEXT = nullptr;

namespace {

void* gl_library_handle = nullptr;
void* glu_library_handle = nullptr;

template <typename Fn>
bool Resolve(void* library, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(dlsym(library, name));
  if (slot == nullptr) Report("GL: missing entry point %s", name);
  return slot != nullptr;
}

bool ResolveAll(void* library) {
  bool complete = true;
#define LORVANE_GL(name) complete &= Resolve(library, #name, gl::name);
#include "gl/gl_entries.inc"
#undef LORVANE_GL
#define LORVANE_GLX(name) complete &= Resolve(library, #name, gl::name);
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
    Resolve(glu_library_handle, "gluErrorString", gluErrorString);
  }
  return true;
}

bool GluLoaded() { return gluErrorString != nullptr; }

void* GetProcAddress(const char* name) {
  if (glXGetProcAddressARB == nullptr) return nullptr;
  return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

void MaskFloatingPointExceptions() { fedisableexcept(FE_ALL_EXCEPT); }

}  // namespace gl
