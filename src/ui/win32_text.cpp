/*
 * Converts whole texts in one call, and retries with a capped length when that fails.
 */
#include "ui/win32_text.h"

#include <windows.h>

int WideFromUtf8(const char* text, wchar_t* out, std::size_t size) {
  if (size == 0) return 0;
  const int room = static_cast<int>(size) - 1;
  int written = MultiByteToWideChar(CP_UTF8, 0, text, -1, out, room + 1);
  if (written == 0) {
    // Too long for the buffer: as much as fits.
    written =
        MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(strnlen(text, room)), out, room);
    out[written] = L'\0';
    return written;
  }
  // A length of -1 makes the count include the terminator.
  return written - 1;
}
