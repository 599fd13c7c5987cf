/*
 * Defines the shared table of GL function pointers and fills it at run time. LoadLibraries opens
 * the GL library, looks each table name up through the loader functions, and gathers the missing
 * names in one static buffer, from which the failure reason is built. The GL and context-layer
 * entries must all resolve for a load to succeed, while GLU is optional. Handles, counts and
 * messages are plain statics with no lock around them.
 */
#include "gl/gl_binding.h"

#include <cstdio>
#include <cstring>

#include "base/report.h"
#include "gl/gl_api.h"
#include "gl/gl_loader.h"

namespace gl {

#define LORVANE_GL(name) decltype(&::name) name = nullptr;
#include "gl/gl_entries.inc"
#undef LORVANE_GL

decltype(&::gluErrorString) gluErrorString = nullptr;

bool GluLoaded() { return gluErrorString != nullptr; }

namespace {

// Once set, a handle is kept: a later load resolves again from the same library, whatever name it
// is given.
void* gl_library_handle = nullptr;
void* glu_library_handle = nullptr;
char load_failure[512] = {};
// The entry points found missing since the count was last cleared, the first of them named.
int missing_count = 0;
char missing_names[320] = {};

}  // namespace

const char* LoadFailureReason() { return load_failure; }

namespace loader {

bool Resolve(Lookup lookup, void* library, const char* name, void** slot) {
  *slot = lookup(library, name);
  if (*slot != nullptr) return true;
  // The list stays terminated within its buffer, so at least one byte is left here; once it is
  // full, further names are cut off but missing_count stays right.
  const std::size_t used = std::strlen(missing_names);
  std::snprintf(missing_names + used, sizeof missing_names - used, "%s%s",
                missing_count == 0 ? "" : ", ", name);
  ++missing_count;
  return false;
}

bool ResolveGL(Lookup lookup, void* library) {
  bool complete = true;
// &= does not short-circuit, so one missing name does not stop the lookup of those after it.
#define LORVANE_GL(name) complete &= Resolve(lookup, library, #name, gl::name);
#include "gl/gl_entries.inc"
#undef LORVANE_GL
  return complete;
}

}  // namespace loader

bool LoadLibraries(const char* gl_library, const char* glu_library) {
  load_failure[0] = '\0';
  char error[400] = {};
  if (gl_library_handle == nullptr)
    gl_library_handle = loader::Open(gl_library, error, sizeof error);
  if (gl_library_handle == nullptr) {
    std::snprintf(load_failure, sizeof load_failure, "GL: %s", error);
    return false;
  }
  // Both halves, so that every missing entry point is counted.
  missing_count = 0;
  missing_names[0] = '\0';
  const bool gl_complete = loader::ResolveGL(loader::Symbol, gl_library_handle);
  const bool platform_complete = loader::ResolvePlatform(gl_library_handle);
  if (!gl_complete || !platform_complete) {
    std::snprintf(load_failure, sizeof load_failure, "GL: %s lacks %d entry point%s: %s",
                  gl_library, missing_count, missing_count == 1 ? "" : "s", missing_names);
    return false;
  }

  // GLU only names GL errors: without it the viewer runs on, and says why once.
  if (glu_library_handle == nullptr) {
    glu_library_handle = loader::Open(glu_library, error, sizeof error);
    if (glu_library_handle == nullptr) Report("GLU: %s", error);
  }
  if (glu_library_handle != nullptr &&
      !loader::Resolve(loader::Symbol, glu_library_handle, "gluErrorString", gluErrorString)) {
    Report("GLU: %s lacks gluErrorString", glu_library);
  }
  return true;
}

}  // namespace gl
