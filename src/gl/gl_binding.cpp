#include "gl/gl_binding.h"

#include "core/report.h"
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
}  // namespace gl
