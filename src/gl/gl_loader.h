// What the platform loaders share: filling the GL 1.1 half of the call table by name.
#pragma once

namespace gl::loader {

// The address of the named entry point in the library, or null.
using Lookup = void* (*)(void* library, const char* name);

// Fills one slot of the table; says on standard error which entry point is missing.
bool Resolve(Lookup lookup, void* library, const char* name, void** slot);

template <typename Fn>
bool Resolve(Lookup lookup, void* library, const char* name, Fn& slot) {
  void* address = nullptr;
  const bool found = Resolve(lookup, library, name, &address);
  slot = reinterpret_cast<Fn>(address);
  return found;
}

// Every GL 1.1 entry point of gl_entries.inc; true when none is missing.
bool ResolveGL(Lookup lookup, void* library);

}  // namespace gl::loader
