#include <float.h>

#include "gl/process_setup.h"

namespace gl {

// A Windows program's standard handles are not the descriptors its first files and sockets
// take, and a write to a broken pipe raises no signal there.
void OpenClosedStandardStreams() {}
void IgnoreBrokenPipes() {}

// x87 and SSE alike: the CRT's control word covers both on x64.
void MaskFloatingPointExceptions() { _controlfp(_MCW_EM, _MCW_EM); }

// Windows' heap has no trim threshold to raise.
void KeepDriverHeap() {}

}  // namespace gl
