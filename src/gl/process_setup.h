// What main sets for the whole process before anything else runs: the floating-point exceptions
// masked, and the heap kept for the GL driver. One file per platform
// (process_setup_posix.cpp, process_setup_win32.cpp).
#pragma once

namespace gl {

// Masks every floating-point exception for the process: a division by zero gives an infinity
// and nothing traps. The first statement of main.
void MaskFloatingPointExceptions();

// Keeps the memory the GL driver frees for its next frame. The software driver allocates and
// frees some 23 MiB of scene blocks in every pass; with glibc's default trim threshold that
// memory goes back to the kernel after each frame and is faulted in again on the next, which
// halves the frame rate. Beside the floating-point mask in main. Nothing to keep on Windows
// (under Wine, scripts/wine-run.sh sets glibc's threshold for the program).
void KeepDriverHeap();

}  // namespace gl
