/*
 * Turns floating-point traps off and raises glibc's heap trim threshold to 256 MiB.
 */
#include <malloc.h>

#include <cfenv>

#include "gl/process_setup.h"

namespace gl {

void MaskFloatingPointExceptions() { fedisableexcept(FE_ALL_EXCEPT); }

void KeepDriverHeap() { mallopt(M_TRIM_THRESHOLD, 256 << 20); }

}  // namespace gl
