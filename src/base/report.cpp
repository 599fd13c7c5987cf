#include "base/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void Report(const char* format, ...) {
  static constexpr char kPrefix[] = "Lorvane: ";
  char line[512];
  std::memcpy(line, kPrefix, sizeof kPrefix - 1);
  std::size_t length = sizeof kPrefix - 1;

  va_list args;
  va_start(args, format);
  // The terminating zero's place takes the newline.
  const int written = std::vsnprintf(line + length, sizeof line - length, format, args);
  va_end(args);
  if (written > 0) length += std::strlen(line + length);
  line[length++] = '\n';
  // One write of the whole line (stderr is unbuffered), so lines from a child and its parent
  // or from two handlers never interleave mid-line.
  std::fwrite(line, 1, length, stderr);
}
