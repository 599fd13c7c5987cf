// Loading the GL and GLU libraries at run time and resolving their entry points.
#pragma once

namespace gl {

// The platform's GL and GLU libraries ("libGL.so.1" and "libGLU.so.1", or "OpenGL32.dll" and
// "GLU32.dll").
extern const char* const kGLLibrary;
extern const char* const kGLULibrary;

// Opens both libraries and resolves every GL 1.1 entry point and every entry point of the
// platform's context layer (GLX 1.3 or WGL) that the program uses. True when the GL library is
// open and complete; a missing GLU library does not fail the load (gl::gluErrorString then
// stays null; see GluLoaded).
bool LoadLibraries(const char* gl_library, const char* glu_library);

bool GluLoaded();

// Why the last LoadLibraries failed, one line beginning "GL: ": the library the platform would
// not open, with its words, or the entry points it lacks. Empty after a load that worked.
const char* LoadFailureReason();

// Looks a GL or context-layer extension entry point up (glXGetProcAddressARB or
// wglGetProcAddress; WGL's answers only with a context current). Only ask for names whose
// extension the extension strings list: Mesa's GLX lookup never returns null.
void* GetProcAddress(const char* name);

}  // namespace gl
