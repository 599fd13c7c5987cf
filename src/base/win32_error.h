// GetLastError's number as the reason lines give it, on Windows.
#pragma once

#include <cstddef>

// "<the system's message> (error <n>)" for error, or "error <n>" where the system has no
// text for it; UTF-8, without the message's line end. Allocates nothing.
void DescribeWin32Error(unsigned long error, char* out, std::size_t size);
