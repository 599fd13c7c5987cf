#include <windows.h>

#include <cstdio>

#include "base/report_line.h"

// A program started from Explorer or the Start menu has no stderr: its diagnostics go to the
// debugger's output (a debugger, DebugView, Wine's +debugstr channel show them). Where stderr
// is there too (a console, a redirection, Wine), the line goes there as well; without one the
// write fails and nothing else happens.
void WriteReportLine(const char* line, std::size_t length) {
  // The narrow call, in the user's code page: debuggers read that, and Wine's +debugstr shows
  // only it (OutputDebugStringW reaches no trace there).
  wchar_t wide[600];
  char narrow[1200];
  const int n = MultiByteToWideChar(CP_UTF8, 0, line, static_cast<int>(length) + 1, wide,
                                    static_cast<int>(sizeof wide / sizeof wide[0]));
  if (n > 0 &&
      WideCharToMultiByte(CP_ACP, 0, wide, n, narrow, sizeof narrow, nullptr, nullptr) > 0) {
    OutputDebugStringA(narrow);
  } else {
    OutputDebugStringA(line);
  }
  std::fwrite(line, 1, length, stderr);
}
