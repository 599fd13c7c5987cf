// Where a report line goes: each platform's file says (report_posix.cpp, report_win32.cpp).
#pragma once

#include <cstddef>

// Writes the whole line, its newline included (line[length] is its terminating zero), in one
// write where the platform allows. Allocates nothing.
void WriteReportLine(const char* line, std::size_t length);
