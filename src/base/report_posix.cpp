#include <cstdio>

#include "base/report_line.h"

// One write of the whole line (stderr is unbuffered), so lines from a child and its parent or
// from two handlers never interleave mid-line.
void WriteReportLine(const char* line, std::size_t length) { std::fwrite(line, 1, length, stderr); }
