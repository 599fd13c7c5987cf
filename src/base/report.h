// The one way the program speaks to its user outside the window: every line it prints, from
// every layer, is "Lorvane: " and a text, on stderr (on Windows also in the debugger's output,
// where a program without a console says things). The error box and the layers' failures come
// through here, so the format and the destination are decided in this one place.
#pragma once

// Writes "Lorvane: ", the printf-formatted text and a newline as one write, cut at 512 bytes.
// Allocates nothing, so it may be called from an X error handler or after a failed allocation.
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
