// What the GL library will load for a screen, found as it finds it, for gl::StartPreloading.
#pragma once

#include <X11/Xlib.h>

#include "gl/gl_preload.h"

// The screen's GLX vendor library as libglvnd chooses it (its
// __GLX_VENDOR_LIBRARY_NAME, or the vendor the server names); and for Mesa's, the driver Mesa
// loads when the server offers no direct rendering (DRI2 or DRI3), the software one, on Mesa's
// own search path. Nothing that the GL library might not load: a hardware driver, whose name
// only Mesa's own handshake with the server gives, is left to it. A few round trips on dpy,
// made on the calling thread.
gl::PreloadPlan PlanGlPreload(Display* dpy, int screen);
