#include "base/win32_error.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <iterator>

void DescribeWin32Error(unsigned long error, char* out, std::size_t size) {
  wchar_t wide[256] = {};
  // Up to 3 bytes of UTF-8 for each UTF-16 unit: a message in Cyrillic or CJK fills more than
  // one byte a character, and a conversion that does not fit leaves no terminating zero.
  char message[std::size(wide) * 3] = {};
  if (error != 0 &&
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                     wide, static_cast<DWORD>(std::size(wide)), nullptr) != 0 &&
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, message, sizeof message, nullptr, nullptr) == 0) {
    message[0] = '\0';
  }
  std::size_t n = std::strlen(message);
  while (n > 0 && (message[n - 1] == '\r' || message[n - 1] == '\n' || message[n - 1] == ' '))
    message[--n] = '\0';
  if (n > 0) {
    std::snprintf(out, size, "%s (error %lu)", message, error);
  } else {
    std::snprintf(out, size, "error %lu", error);
  }
}
