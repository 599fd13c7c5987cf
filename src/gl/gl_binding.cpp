#include "gl/gl_binding.h"

#include "base/report.h"
#include "gl/gl_api.h"
#include "gl/gl_loader.h"

namespace gl {

#define LORVANE_GL(name) decltype(&::name) name = nullptr;
#include "gl/gl_entries.inc"
#undef LORVANE_GL

decltype(&::gluErrorString) gluErrorString = nullptr;

bool GluLoaded() { return gluErrorString != nullptr; }

namespace loader {

bool Resolve(Lookup lookup, void* library, const char* name, void** slot) {
  *slot = lookup(library, name);
  if (*slot == nullptr) Report("GL: missing entry point %s", name);
  return *slot != nullptr;
}

bool ResolveGL(Lookup lookup, void* library) {
  bool complete = true;
#define LORVANE_GL(name) complete &= Resolve(lookup, library, #name, gl::name);
#include "gl/gl_entries.inc"
#undef LORVANE_GL
  return complete;
}

}  // namespace loader

namespace {

void* gl_library_handle = nullptr;
void* glu_library_handle = nullptr;

}  // namespace

bool LoadLibraries(const char* gl_library, const char* glu_library) {
  if (gl_library_handle == nullptr) gl_library_handle = loader::Open("GL", gl_library);
  if (gl_library_handle == nullptr) return false;
  // Both halves, so that every missing entry point is named.
  const bool gl_complete = loader::ResolveGL(loader::Symbol, gl_library_handle);
  const bool platform_complete = loader::ResolvePlatform(gl_library_handle);
  if (!gl_complete || !platform_complete) return false;

  // GLU only names GL errors: without it the viewer runs on.
  if (glu_library_handle == nullptr) glu_library_handle = loader::Open("GLU", glu_library);
  if (glu_library_handle != nullptr)
    loader::Resolve(loader::Symbol, glu_library_handle, "gluErrorString", gluErrorString);
  return true;
}

}  // namespace gl
