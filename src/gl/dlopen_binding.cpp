// The binding on Linux: libGL and libGLU opened with dlopen, GLX through the same table.
#include <dlfcn.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/report.h"
#include "gl/gl_binding.h"
#include "gl/gl_loader.h"
#include "gl/gl_preload.h"
#include "gl/glx_api.h"

namespace gl {

const char* const kGLLibrary = "libGL.so.1";
const char* const kGLULibrary = "libGLU.so.1";

#define LORVANE_GLX(name) decltype(&::name) name = nullptr;
#include "gl/glx_entries.inc"
#undef LORVANE_GLX

BindTexImageFn glXBindTexImageEXT = nullptr;
ReleaseTexImageFn glXReleaseTexImageEXT = nullptr;

namespace {

constexpr int kLibraryMode = RTLD_NOW | RTLD_LOCAL;

// The thread opens the libraries, then waits for the rest of the loads, which need the display
// and may come only once the toolkit's own dlopens are done.
struct Preloader {
  std::thread thread;
  bool started = false;
  std::mutex mutex;
  std::condition_variable planned;
  bool have_rest = false;  // load_rest is set, or there will be none
  std::function<void()> load_rest;

  void Run(const std::vector<std::string>& libraries) {
    for (const std::string& library : libraries) dlopen(library.c_str(), kLibraryMode);
    std::function<void()> rest;
    {
      std::unique_lock<std::mutex> lock(mutex);
      planned.wait(lock, [this] { return have_rest; });
      rest = std::move(load_rest);
    }
    if (rest) rest();
  }

  void Continue(std::function<void()> next) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      if (have_rest) return;
      load_rest = std::move(next);
      have_rest = true;
    }
    planned.notify_one();
  }

  void Finish() {
    Continue({});
    if (thread.joinable()) thread.join();
  }

  // The libraries it opened stay open, as the GL library keeps them; the thread is joined
  // before the program's static objects go.
  ~Preloader() { Finish(); }
} preloader;

}  // namespace

void StartPreloading(std::vector<std::string> libraries) {
  if (preloader.started) return;
  preloader.started = true;
  try {
    preloader.thread =
        std::thread([libraries = std::move(libraries)] { preloader.Run(libraries); });
  } catch (const std::system_error&) {
    // No thread: the GL library loads all of it at its first call, as without one.
  }
}

void ContinuePreloading(std::function<void()> load_rest) {
  preloader.Continue(std::move(load_rest));
}

void FinishPreloading() { preloader.Finish(); }

namespace loader {

void* Open(const char* name, char* error, std::size_t size) {
  FinishPreloading();
  void* library = dlopen(name, kLibraryMode);
  if (library == nullptr) std::snprintf(error, size, "%s", dlerror());
  return library;
}

void* Symbol(void* library, const char* name) { return dlsym(library, name); }

bool ResolvePlatform(void* library) {
  bool complete = true;
#define LORVANE_GLX(name) complete &= Resolve(Symbol, library, #name, gl::name);
#include "gl/glx_entries.inc"
#undef LORVANE_GLX
  return complete;
}

}  // namespace loader

void* GetProcAddress(const char* name) {
  if (glXGetProcAddressARB == nullptr) return nullptr;
  return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

}  // namespace gl
