// The locale on Windows: the C runtime starts in the C locale and nothing in the program
// switches it, so plain vsnprintf prints a '.'; the user's separator comes from the user's
// locale settings (Control Panel, Region).
#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "core/captions.h"
#include "core/user_locale.h"

int FormatInCLocale(char* buf, std::size_t size, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(buf, size, format, args);
  va_end(args);
  return written;
}

char UserDecimalSeparator() {
  static const char separator = [] {
    wchar_t text[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, text, 8) == 0) return '.';
    // A separator other than one ASCII character cannot replace the '.' in place.
    return text[0] != 0 && text[0] < 0x80 && text[1] == 0 ? static_cast<char>(text[0]) : '.';
  }();
  return separator;
}
