#include <float.h>

#include "gl/process_setup.h"

namespace gl {

// x87 and SSE alike: the CRT's control word covers both on x64.
void MaskFloatingPointExceptions() { _controlfp(_MCW_EM, _MCW_EM); }

// Windows' heap has no trim threshold to raise.
void KeepDriverHeap() {}

}  // namespace gl
