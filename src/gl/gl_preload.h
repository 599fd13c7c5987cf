// Loading the GL libraries ahead, on a thread of their own, while the program sets up its
// toolkit: the load of the GL driver takes tens of milliseconds, most of the way to the first
// frame, and it is the same load the GL library would make at its first call. The thread only
// opens libraries, as the GL library itself opens them, and keeps them open; it makes no GL call
// and no X call, so every GL call is still the GUI thread's. It starts once the display is open
// (while it opens, no thread but the GUI thread runs: standard error is then Xlib's file) and
// opens the GL library and GLU; glibc's dlopen and dlsym wait on the loader's lock while it
// loads, so the long load, the driver, is handed to it only once the toolkit has made its own
// last dlopen.
#pragma once

#include <string>
#include <vector>

namespace gl {

// What the GL library will load besides itself and GLU for the display.
struct PreloadPlan {
  // The GLX vendor library that libglvnd will open for the screen ("libGLX_mesa.so.0"); empty
  // when it is not known.
  std::string vendor;
  // Mesa's DRI driver ("swrast"), searched for as Mesa's loader searches: in each directory of
  // driver_path (its LIBGL_DRIVERS_PATH) or, with none, in the dri directory beside the vendor
  // library; empty when Mesa's choice is not known here.
  std::string driver;
  std::string driver_path;
};

// Starts the thread, which opens these libraries (as LoadLibraries opens them: the GL library
// and GLU) at once, then waits for ContinuePreloading; once only.
void StartPreloading(std::vector<std::string> libraries);
// The vendor library and the driver, to be loaded once the toolkit has made its last dlopen.
void ContinuePreloading(PreloadPlan plan);
// Waits until the thread is done (with no plan yet, it loads no more); LoadLibraries waits
// here before its first dlopen.
void FinishPreloading();

}  // namespace gl
