// What the platform loaders share (filling the GL 1.1 half of the call table by name), and what
// each platform's loader gives LoadLibraries.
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

// The platform's side (dlopen_binding.cpp, win32_binding.cpp).
// Opens the library, or says why not on standard error after what ("GL", "GLU") and gives null.
void* Open(const char* what, const char* name);
// The named export of an open library, or null.
void* Symbol(void* library, const char* name);
// Every entry point of the platform's context layer (GLX or WGL); true when none is missing.
bool ResolvePlatform(void* library);

}  // namespace gl::loader
