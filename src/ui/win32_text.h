// UTF-8 texts into fixed wide buffers for the Win32 wide API, allocating nothing.
#pragma once

#include <cstddef>

// Converts text into out (terminated, cut to fit); returns the number of wide characters
// written before the terminator.
int WideFromUtf8(const char* text, wchar_t* out, std::size_t size);

template <std::size_t N>
int WideFromUtf8(const char* text, wchar_t (&out)[N]) {
  return WideFromUtf8(text, out, N);
}
