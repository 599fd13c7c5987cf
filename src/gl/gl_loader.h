// What the platform loaders share (filling the GL 1.1 half of the call table by name), and what
// each platform's loader gives LoadLibraries.
#pragma once

#include <cstddef>

namespace gl::loader {

// The address of the named entry point in the library, or null.
using Lookup = void* (*)(void* library, const char* name);

// Fills one slot of the table; a missing entry point is counted, and named in LoadFailure's
// reason.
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

// The platform's side (dlopen_binding.cpp, win32_binding.cpp).
// Opens the library, or writes why not to error (the platform's words) and gives null.
void* Open(const char* name, char* error, std::size_t size);
// The named export of an open library, or null.
void* Symbol(void* library, const char* name);
// Every entry point of the platform's context layer (GLX or WGL); true when none is missing.
bool ResolvePlatform(void* library);

}  // namespace gl::loader
