/*
 * Builds the prefix, text and newline in one stack buffer and hands it to WriteReportLine in a
 * single call.
 */
#include "base/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/report_line.h"

void Report(const char* format, ...) {
  static constexpr char kPrefix[] = "Lorvane: ";
  static constexpr std::size_t kLine = 512;  // the newline included
  char line[kLine + 1];
  std::memcpy(line, kPrefix, sizeof kPrefix - 1);
  std::size_t length = sizeof kPrefix - 1;

  va_list args;
  va_start(args, format);
  // The terminating zero's place takes the newline.
  const int written = std::vsnprintf(line + length, kLine - length, format, args);
  va_end(args);
  // vsnprintf returns the length it wanted, which can exceed the room, so the stored text is
  // measured.
  if (written > 0) length += std::strlen(line + length);
  line[length++] = '\n';
  line[length] = '\0';
  WriteReportLine(line, length);
}
