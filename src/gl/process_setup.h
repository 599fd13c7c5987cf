// What main sets for the whole process before anything else runs: the standard streams open,
// a broken pipe no reason to die, the floating-point exceptions masked, and the heap kept for
// the GL driver. One file per platform
// (process_setup_posix.cpp, process_setup_win32.cpp).
#pragma once

namespace gl {

// Opens each of the standard streams (descriptors 0, 1 and 2) that is closed on /dev/null. A
// launcher may start the program with them closed; the next descriptor opened (the X
// connection's socket) would then be 2, and every line the program reports would go into the
// X protocol stream. The first statement of main.
void OpenClosedStandardStreams();

// A write to a pipe or socket whose reader has gone fails with EPIPE instead of ending the
// program: standard error may be a pipe nobody reads, and Xlib writes its refusal there.
void IgnoreBrokenPipes();

// Masks every floating-point exception for the process: a division by zero gives an infinity
// and nothing traps. Set in main right after the standard streams.
void MaskFloatingPointExceptions();

// Keeps the memory the GL driver frees for its next frame. The software driver allocates and
// frees some 23 MiB of scene blocks in every pass; with glibc's default trim threshold that
// memory goes back to the kernel after each frame and is faulted in again on the next, which
// halves the frame rate. Beside the floating-point mask in main. Nothing to keep on Windows
// (under Wine, scripts/wine-run.sh sets glibc's threshold for the program).
void KeepDriverHeap();

}  // namespace gl
