// The locale on Windows: the C runtime starts in the C locale and nothing in the program
// switches it, so plain vsnprintf prints a '.'; the user's separator comes from the user's
// locale settings (Control Panel, Region).
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/user_locale.h"

int FormatInCLocale(char* buf, std::size_t size, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(buf, size, format, args);
  va_end(args);
  return written;
}

const char* UserDecimalSeparator() {
  static const DecimalSeparator separator = [] {
    DecimalSeparator found;
    wchar_t text[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, text, 8) <= 1) return found;
    // In UTF-8, as the texts are; a separator that does not fit is no separator.
    char utf8[sizeof found.text] = {};
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr) > 1)
      std::memcpy(found.text, utf8, sizeof utf8);
    return found;
  }();
  return separator.text;
}
