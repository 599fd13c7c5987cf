// Loading the GL libraries ahead, on a thread of their own, while the program sets up its
// toolkit: the load of the GL driver takes tens of milliseconds, most of the way to the first
// frame, and it is the same load the GL library would make at its first call. The thread only
// opens libraries, as the GL library itself opens them, and keeps them open; it makes no GL call
// and no X call, so every GL call is still the GUI thread's. It starts once the display is open
// (while it opens, no thread but the GUI thread runs: standard error is then Xlib's file) and
// opens the GL library and GLU; glibc's dlopen and dlsym wait on the loader's lock while it
// loads, so the long load, the driver, is handed to it only once the toolkit has made its own
// last dlopen. What the driver is, and how the GL library finds it, the context layer knows
// (platform/glx_preload.h); this thread runs the loads it is given.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace gl {

// Starts the thread, which opens these libraries (as LoadLibraries opens them: the GL library
// and GLU) at once, then waits for ContinuePreloading; once only.
void StartPreloading(std::vector<std::string> libraries);
// The rest of the loads (the vendor library and the driver), run on the thread: to be given
// once the toolkit has made its last dlopen. They only open libraries.
void ContinuePreloading(std::function<void()> load_rest);
// Waits until the thread is done (with nothing handed over yet, it loads no more);
// LoadLibraries waits here before its first dlopen.
void FinishPreloading();

}  // namespace gl
