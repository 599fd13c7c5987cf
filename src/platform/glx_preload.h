// What libglvnd and Mesa load for a screen, and loading it ahead of them, on the GL libraries'
// thread (gl/gl_preload.h): everything this program knows of how the two find their libraries.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string>

// What the GL library will load for the screen besides itself and GLU.
struct GlxPreloadPlan {
  // The GLX vendor library libglvnd opens for the screen ("libGLX_mesa.so.0"): its
  // __GLX_VENDOR_LIBRARY_NAME, or the first vendor the server names; empty when not known.
  std::string vendor;
  // Mesa's software driver ("swrast") when it is Mesa's choice: the server offers no direct
  // rendering (DRI2 or DRI3), or software is asked for; empty when Mesa's choice is not known
  // here (a hardware driver's name only Mesa's own handshake with the server gives).
  std::string software_driver;
  // Where Mesa searches for a driver file (its LIBGL_DRIVERS_PATH); empty: the dri folder
  // beside the vendor library.
  std::string driver_path;
};

// A few round trips on dpy, made on the calling thread.
GlxPreloadPlan PlanGlPreload(Display* dpy, int screen);

// Opens what the plan names as libglvnd and Mesa open it: the vendor library; then, unless the
// vendor library brought the driver as its own dependency (Mesa 25's gallium library), the
// driver file <software_driver>_dri.so on Mesa's search path (Mesa 22). Gives the file name of
// the library that holds the driver; empty when none was loaded, with why (the loader's words,
// or nothing when the plan names no driver) in why.
std::string LoadPlannedLibraries(const GlxPreloadPlan& plan, std::string* why = nullptr);

// Plans for the screen and hands the loads to the GL libraries' thread: the toolkit's one call,
// once its own last dlopen is done.
void PreloadGlDriverFor(Display* dpy, int screen);

// For the reason of a failed step: when the GL library has no driver because it could not be
// loaded (an address-space limit, a broken install), "the GL driver did not load (<the loader's
// words>)"; empty otherwise. Tries the load again on the calling thread.
void DescribeMissingDriver(Display* dpy, int screen, char* out, std::size_t size);
