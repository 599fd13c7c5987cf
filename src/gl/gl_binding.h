// Loading the GL and GLU libraries at run time and resolving their entry points.
#pragma once

namespace gl {

inline constexpr const char* kGLLibrary = "libGL.so.1";
inline constexpr const char* kGLULibrary = "libGLU.so.1";

// Opens both libraries and resolves every GL 1.1 and GLX 1.3 entry point the program uses.
// True when the GL library is open and complete; a missing GLU library does not fail the load
// (gl::gluErrorString then stays null; see GluLoaded).
bool LoadLibraries(const char* gl_library, const char* glu_library);

bool GluLoaded();

// Looks a GL or GLX extension entry point up through glXGetProcAddressARB. Only ask for names
// whose extension the extension strings list: the lookup never returns null on Mesa.
void* GetProcAddress(const char* name);

// Masks every floating-point exception for the process: a division by zero gives an infinity
// and nothing traps. The first statement of main.
void MaskFloatingPointExceptions();

}  // namespace gl
