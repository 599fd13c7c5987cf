// An LD_PRELOAD probe: watches a program's start-up and its heap allocations in the frame loop
// without any option of the program's own. It wraps dlopen and dlsym, so it sees the GL binding
// open libGL and look up its entry points, and hands back timed wrappers for the calls that mark
// the start-up (the first make-current, the list compile, the buffer swap); it wraps
// __libc_start_main to see main begin; and between two swaps far apart it counts malloc, calloc,
// realloc, the memalign family and operator new, attributing each call to the first code on its
// stack that is not a neutral library. mallopt is watched for the trim threshold it sets.
//
// Environment:
//   LORVANE_PROBE_OUT     file the results are appended to (key=value lines); unset: no output
//   LORVANE_PROBE_SKIP    swaps before the frame loop is watched (default 30)
//   LORVANE_PROBE_FRAMES  frames to count allocations over (default 0: none)
//
// Times are CLOCK_MONOTONIC nanoseconds, comparable with the caller's.
#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <type_traits>
#include <utility>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
int __libc_mallopt(int parameter, int value);
}

namespace {

std::int64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// ---- output: formatted on the stack and written with write(2), so it allocates nothing

char out_path[4096] = {};

void Emit(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Emit(const char* format, ...) {
  if (out_path[0] == '\0') return;
  char line[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n <= 0) return;
  const int fd = open(out_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::size_t length =
      n < static_cast<int>(sizeof line) ? static_cast<std::size_t>(n) : sizeof line - 1;
  [[maybe_unused]] const ssize_t written = write(fd, line, length);
  close(fd);
}

// ---- start-up events

struct Span {
  std::atomic<std::int64_t> first_begin{0};
  std::atomic<std::int64_t> first_end{0};
  std::atomic<std::int64_t> last_end{0};
  std::atomic<int> calls{0};
};

std::int64_t t_main = 0;
// gl_open: the program's first dlopen of libGL; driver_open: the first dlopen that loaded the
// GL driver, by whichever thread makes it (libGL's own, or one made ahead of it), and the file
// of the library that holds the driver: Mesa 22's swrast_dri.so, or Mesa 25's gallium library,
// which its vendor library libGLX_mesa.so.0 links.
Span gl_open, driver_open, make_current, new_list, end_list;
char driver_library[128] = "none";
// The first GLX calls: the configurations (the GL library sets the display up in the first),
// the window's GLX drawable and the context.
Span get_configs, create_window, create_context;
Span clear;  // the first glClear: the first frame begins
std::atomic<long> swaps{0};
void* gl_handle = nullptr;

// LORVANE_PROBE_TRACE: every dlopen and dlsym before the first swap, timed, with its thread.
struct LoaderCall {
  std::int64_t begin, end;
  long thread;
  char kind;  // 'o' dlopen, 's' dlsym
  char name[72];
  void* caller;
};
constexpr int kMaxLoaderCalls = 1024;
LoaderCall loader_calls[kMaxLoaderCalls];
std::atomic<int> loader_call_count{0};
bool tracing = false;

void TraceLoaderCall(char kind, const char* name, std::int64_t begin, std::int64_t end,
                     void* caller) {
  if (!tracing || swaps.load(std::memory_order_relaxed) > 0) return;
  const int i = loader_call_count.fetch_add(1);
  if (i >= kMaxLoaderCalls) return;
  LoaderCall& call = loader_calls[i];
  call.begin = begin;
  call.end = end;
  call.thread = gettid();
  call.kind = kind;
  call.caller = caller;
  std::snprintf(call.name, sizeof call.name, "%s", name != nullptr ? name : "(null)");
}

// Timed call through a wrapper: the span keeps the first call's begin and end and the last
// call's end.
template <typename F>
auto Timed(Span& span, F&& call) {
  const std::int64_t begin = Now();
  auto result = call();
  const std::int64_t end = Now();
  if (span.calls.fetch_add(1) == 0) {
    span.first_begin = begin;
    span.first_end = end;
  }
  span.last_end = end;
  return result;
}

void EmitSpan(const char* name, const Span& span) {
  Emit("%s_first_begin=%lld\n%s_first_end=%lld\n%s_last_end=%lld\n", name,
       static_cast<long long>(span.first_begin.load()), name,
       static_cast<long long>(span.first_end.load()), name,
       static_cast<long long>(span.last_end.load()));
}

// ---- allocation counting

enum Category { kNeutral, kOwn, kDriver, kOther, kCategories };
const char* const kCategoryNames[kCategories] = {"neutral", "own", "driver", "other"};

struct Module {
  std::uintptr_t low, high;
  Category category;
  char name[256];
};
constexpr int kMaxModules = 256;
Module modules[kMaxModules];
int module_count = 0;

bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// The program's own code is the executable and the toolkit it is built on; the driver is the GL
// stack down to LLVM; the C, C++, X and font libraries are neutral: they allocate for whoever
// called them, found further up the stack.
Category Classify(const char* path, bool first) {
  if (first || path[0] == '\0') return kOwn;
  const char* name = std::strrchr(path, '/');
  name = name != nullptr ? name + 1 : path;
  static const char* const kOwnParts[] = {"libfltk"};
  static const char* const kDriverParts[] = {"libGL",   "libglapi",     "_dri.so", "libgallium",
                                             "libLLVM", "libdrm",       "libelf",  "libsensors",
                                             "libzstd", "libxshmfence", "libEGL",  "libgbm"};
  static const char* const kNeutralParts[] = {
      "libc.so",     "ld-linux",   "libm.so",       "libstdc++",  "libgcc_s",   "libpthread",
      "libdl.so",    "libX11",     "libxcb",        "libXext",    "libXrender", "libXft",
      "libXfixes",   "libXcursor", "libXinerama",   "libXau",     "libXdmcp",   "libfontconfig",
      "libfreetype", "libexpat",   "libz.so",       "libbsd",     "libmd.so",   "libpng",
      "libbrotli",   "linux-vdso", "lorvane_probe", "libXxf86vm", "libXdamage"};
  for (const char* part : kOwnParts)
    if (Contains(name, part)) return kOwn;
  for (const char* part : kDriverParts)
    if (Contains(name, part)) return kDriver;
  for (const char* part : kNeutralParts)
    if (Contains(name, part)) return kNeutral;
  return kOther;
}

int AddModule(dl_phdr_info* info, std::size_t, void*) {
  if (module_count >= kMaxModules) return 1;
  std::uintptr_t low = UINTPTR_MAX, high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    const std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
    if (start < low) low = start;
    if (start + header.p_memsz > high) high = start + header.p_memsz;
  }
  if (high == 0) return 0;
  Module& m = modules[module_count];
  m.low = low;
  m.high = high;
  const char* name = info->dlpi_name != nullptr ? info->dlpi_name : "";
  m.category = Classify(name, module_count == 0);
  if (module_count == 0 && name[0] == '\0') {
    const ssize_t n = readlink("/proc/self/exe", m.name, sizeof m.name - 1);
    m.name[n > 0 ? n : 0] = '\0';
  } else {
    std::snprintf(m.name, sizeof m.name, "%s", name);
  }
  ++module_count;
  return 0;
}

const Module* FindModule(std::uintptr_t address) {
  for (int i = 0; i < module_count; ++i) {
    if (address >= modules[i].low && address < modules[i].high) return &modules[i];
  }
  return nullptr;
}

// Call sites, by the address of the first non-neutral frame.
constexpr int kMaxSites = 1024;
struct Site {
  std::atomic<std::uintptr_t> address{0};
  std::atomic<long> count{0};
  std::atomic<int> category{0};
};
Site sites[kMaxSites];
std::atomic<long> counts[kCategories];
std::atomic<bool> counting{false};
// mallopt fixes the trim threshold it sets, above which free gives the top of the heap back.
std::atomic<long> set_trim_threshold{-1};
thread_local bool in_hook __attribute__((tls_model("initial-exec"))) = false;

void RecordSite(std::uintptr_t address, Category category) {
  std::size_t slot = (address >> 4) % kMaxSites;
  for (int probe = 0; probe < kMaxSites; ++probe, slot = (slot + 1) % kMaxSites) {
    std::uintptr_t expected = 0;
    if (sites[slot].address.compare_exchange_strong(expected, address) || expected == address) {
      sites[slot].category = category;
      ++sites[slot].count;
      return;
    }
  }
}

void CountAllocation() {
  if (!counting.load(std::memory_order_relaxed) || in_hook) return;
  in_hook = true;
  void* frames[48];
  const int depth = backtrace(frames, 48);
  Category category = kNeutral;
  std::uintptr_t site = 0;
  for (int i = 0; i < depth && category == kNeutral; ++i) {
    // Return addresses point after the call; one byte back is inside it.
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(frames[i]) - 1;
    const Module* module = FindModule(address);
    if (module == nullptr || module->category == kNeutral) continue;
    category = module->category;
    site = address;
  }
  ++counts[category];
  if (site != 0) RecordSite(site, category);
  in_hook = false;
}

void StartCounting() {
  module_count = 0;
  dl_iterate_phdr(AddModule, nullptr);
  for (auto& c : counts) c = 0;
  counting = true;
}

void StopCounting(long frames) {
  counting = false;
  Emit("alloc_frames=%ld\n", frames);
  for (int c = 0; c < kCategories; ++c) Emit("alloc_%s=%ld\n", kCategoryNames[c], counts[c].load());
  Emit("alloc_trim_threshold=%ld\n", set_trim_threshold.load());
  for (const Site& s : sites) {
    const std::uintptr_t address = s.address.load();
    if (address == 0) continue;
    const Module* module = FindModule(address);
    Emit("alloc_site %s %ld %s 0x%lx\n", kCategoryNames[s.category.load()], s.count.load(),
         module != nullptr ? module->name : "?",
         static_cast<unsigned long>(module != nullptr ? address - module->low : address));
  }
  Emit("alloc_done=1\n");
}

long skip_swaps = 30;
constexpr long kFullFrameLimit = 200;  // swaps to look for a full frame in
long count_frames = 0;

// ---- the real functions

using DlsymFn = void* (*)(void*, const char*);
using DlopenFn = void* (*)(const char*, int);
DlsymFn real_dlsym = nullptr;
DlopenFn real_dlopen = nullptr;

void ResolveReal() {
  if (real_dlsym != nullptr) return;
  real_dlsym = reinterpret_cast<DlsymFn>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34"));
  if (real_dlsym == nullptr)
    real_dlsym = reinterpret_cast<DlsymFn>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5"));
  real_dlopen = reinterpret_cast<DlopenFn>(dlvsym(RTLD_NEXT, "dlopen", "GLIBC_2.34"));
  if (real_dlopen == nullptr)
    real_dlopen = reinterpret_cast<DlopenFn>(dlvsym(RTLD_NEXT, "dlopen", "GLIBC_2.2.5"));
}

decltype(&::glXMakeContextCurrent) real_make_current = nullptr;
decltype(&::glNewList) real_new_list = nullptr;
decltype(&::glEndList) real_end_list = nullptr;
decltype(&::glXSwapBuffers) real_swap = nullptr;
decltype(&::glXCreateWindow) real_create_window = nullptr;
decltype(&::glXGetFBConfigs) real_get_configs = nullptr;
decltype(&::glClear) real_clear = nullptr;

void Clear(GLbitfield mask) {
  if (clear.calls.load(std::memory_order_relaxed) > 0) return real_clear(mask);
  Timed(clear, [&] {
    real_clear(mask);
    return 0;
  });
}
decltype(&::glXCreateNewContext) real_create_context = nullptr;

GLXFBConfig* GetConfigs(Display* dpy, int screen, int* count) {
  return Timed(get_configs, [&] { return real_get_configs(dpy, screen, count); });
}

GLXContext CreateContext(Display* dpy, GLXFBConfig config, int type, GLXContext share,
                         Bool direct) {
  return Timed(create_context,
               [&] { return real_create_context(dpy, config, type, share, direct); });
}
decltype(&::glViewport) real_viewport = nullptr;
Window gl_window = 0;         // the X window of the first GLX window
GLXWindow gl_glx_window = 0;  // and its GLX window
std::atomic<GLXDrawable> current_draw{0};
// The viewport last set while the window was current: the size its frames are drawn at.
std::atomic<int> window_viewport_width{0}, window_viewport_height{0};
bool full_frame_done = false;
// The viewports set before the first swap: their number and the sizes of the first few.
std::atomic<int> viewports{0};
char viewport_sizes[256] = {};

void Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (gl_glx_window != 0 && current_draw.load() == gl_glx_window) {
    window_viewport_width = width;
    window_viewport_height = height;
  }
  if (swaps.load(std::memory_order_relaxed) == 0 && viewports.fetch_add(1) < 8) {
    const std::size_t used = std::strlen(viewport_sizes);
    std::snprintf(viewport_sizes + used, sizeof viewport_sizes - used, "%s%dx%d",
                  used > 0 ? "," : "", width, height);
  }
  real_viewport(x, y, width, height);
}

GLXWindow CreateWindow(Display* dpy, GLXFBConfig config, Window window, const int* attributes) {
  const GLXWindow made =
      Timed(create_window, [&] { return real_create_window(dpy, config, window, attributes); });
  if (gl_window == 0) {
    gl_window = window;
    gl_glx_window = made;
  }
  return made;
}

Bool MakeCurrent(Display* dpy, GLXDrawable draw, GLXDrawable read, GLXContext context) {
  Bool made = False;
  if (swaps.load(std::memory_order_relaxed) > 0) {
    made = real_make_current(dpy, draw, read, context);
  } else {
    made = Timed(make_current, [&] { return real_make_current(dpy, draw, read, context); });
  }
  if (made) current_draw = draw;
  return made;
}

// The size of the X window the frames go to and whether it is viewable (mapped, and every
// window above it up to the root), asked for after a swap once its time is taken.
bool WindowSize(Display* dpy, unsigned& width, unsigned& height, bool& viewable) {
  using AttributesFn = int (*)(Display*, Window, XWindowAttributes*);
  static auto attributes_of =
      reinterpret_cast<AttributesFn>(real_dlsym(RTLD_DEFAULT, "XGetWindowAttributes"));
  XWindowAttributes attributes{};
  if (attributes_of == nullptr || gl_window == 0 || attributes_of(dpy, gl_window, &attributes) == 0)
    return false;
  width = static_cast<unsigned>(attributes.width);
  height = static_cast<unsigned>(attributes.height);
  viewable = attributes.map_state == IsViewable;
  return true;
}

void NewList(GLuint list, GLenum mode) {
  Timed(new_list, [&] {
    real_new_list(list, mode);
    return 0;
  });
}

void EndList() {
  Timed(end_list, [&] {
    real_end_list();
    return 0;
  });
}

std::int64_t first_swap_begin = 0;

void SwapBuffers(Display* dpy, GLXDrawable drawable) {
  if (swaps.load(std::memory_order_relaxed) == 0) first_swap_begin = Now();
  real_swap(dpy, drawable);
  const std::int64_t now = Now();
  const long n = ++swaps;
  if (n == 1) {
    Emit("main=%lld\n", static_cast<long long>(t_main));
    EmitSpan("gl_open", gl_open);
    EmitSpan("driver_open", driver_open);
    Emit("driver_library=%s\n", driver_library);
    EmitSpan("make_current", make_current);
    EmitSpan("get_configs", get_configs);
    EmitSpan("create_window", create_window);
    EmitSpan("create_context", create_context);
    EmitSpan("clear", clear);
    EmitSpan("new_list", new_list);
    EmitSpan("end_list", end_list);
    Emit("first_swap_begin=%lld\nfirst_swap_end=%lld\n", static_cast<long long>(first_swap_begin),
         static_cast<long long>(now));
    Emit("viewports=%d\nviewport_sizes=%s\n", viewports.load(), viewport_sizes);
    Emit("first_swap_width=%d\nfirst_swap_height=%d\n", window_viewport_width.load(),
         window_viewport_height.load());
    const int calls =
        loader_call_count.load() < kMaxLoaderCalls ? loader_call_count.load() : kMaxLoaderCalls;
    for (int i = 0; i < calls; ++i) {
      const LoaderCall& call = loader_calls[i];
      Dl_info where{};
      const bool known = dladdr(call.caller, &where) != 0 && where.dli_fname != nullptr;
      const char* module = known ? std::strrchr(where.dli_fname, '/') : nullptr;
      Emit("loader %c %ld %.3f %.3f %s from %s:%s\n", call.kind, call.thread,
           (call.begin - t_main) / 1e6, (call.end - t_main) / 1e6, call.name,
           module != nullptr ? module + 1 : (known ? where.dli_fname : "?"),
           known && where.dli_sname != nullptr ? where.dli_sname : "?");
    }
  }
  // The first frame a user sees: drawn at the size its window has then, into a viewable
  // window. Under a window manager the first frames may be drawn at the restored size before
  // the manager maximised the window, or before it mapped the frame around it.
  if (!full_frame_done && n <= kFullFrameLimit) {
    unsigned width = 0, height = 0;
    bool viewable = false;
    const bool known = WindowSize(dpy, width, height, viewable);
    const bool full = known && viewable &&
                      static_cast<int>(width) == window_viewport_width.load() &&
                      static_cast<int>(height) == window_viewport_height.load();
    if (!known || full || n == kFullFrameLimit) {
      full_frame_done = true;
      Emit(
          "full_frame_end=%lld\nfull_frame_swaps=%ld\nfull_frame_width=%u\n"
          "full_frame_height=%u\nfull_frame_matched=%d\n",
          static_cast<long long>(now), n, width, height, full);
    }
  }
  // count_frames frames after skip_swaps: their allocations.
  if (count_frames <= 0) return;
  if (n == skip_swaps) {
    StartCounting();
  } else if (n == skip_swaps + count_frames) {
    StopCounting(count_frames);
  }
}

int (*real_main)(int, char**, char**) = nullptr;

int ProbeMain(int argc, char** argv, char** envp) {
  t_main = Now();
  return real_main(argc, argv, envp);
}

long EnvNumber(const char* name, long fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atol(value) : fallback;
}

__attribute__((constructor)) void StartProbe() {
  ResolveReal();
  if (const char* path = std::getenv("LORVANE_PROBE_OUT"))
    std::snprintf(out_path, sizeof out_path, "%s", path);
  skip_swaps = EnvNumber("LORVANE_PROBE_SKIP", 30);
  count_frames = EnvNumber("LORVANE_PROBE_FRAMES", 0);
  tracing = EnvNumber("LORVANE_PROBE_TRACE", 0) != 0;
  if (skip_swaps < 1) skip_swaps = 1;
  // The unwinder loads on first use and allocates then: before counting, not during it.
  void* frames[4];
  backtrace(frames, 4);
  // The program and its children inherit the environment; the probe is for the program alone.
  unsetenv("LD_PRELOAD");
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int __libc_start_main(int (*main)(int, char**, char**),
                                                             int argc, char** argv, void (*init)(),
                                                             void (*fini)(), void (*rtld_fini)(),
                                                             void* stack_end) {
  using StartFn =
      int (*)(int (*)(int, char**, char**), int, char**, void (*)(), void (*)(), void (*)(), void*);
  real_main = main;
  auto real = reinterpret_cast<StartFn>(dlvsym(RTLD_NEXT, "__libc_start_main", "GLIBC_2.34"));
  if (real == nullptr)
    real = reinterpret_cast<StartFn>(dlvsym(RTLD_NEXT, "__libc_start_main", "GLIBC_2.2.5"));
  return real(ProbeMain, argc, argv, init, fini, rtld_fini, stack_end);
}

// The file of the library that holds the GL driver when this load brought it, or null: Mesa 25's
// vendor library links the gallium library, which defines the entry point Mesa makes its
// screens with (dlsym on the handle searches what the library linked); Mesa 22 opens a
// <driver>_dri.so file.
const char* DriverHolder(const char* file, void* library) {
  Dl_info info{};
  if (void* screen = real_dlsym(library, "driCreateNewScreen3");
      screen != nullptr && dladdr(screen, &info) != 0 && info.dli_fname != nullptr)
    return info.dli_fname;
  return std::strstr(file, "_dri.so") != nullptr ? file : nullptr;
}

__attribute__((visibility("default"))) void* dlopen(const char* file, int mode) {
  ResolveReal();
  const std::int64_t begin = tracing ? Now() : 0;
  void* library = nullptr;
  if (file != nullptr && std::strstr(file, "libGL.so") != nullptr && gl_open.calls == 0) {
    library = Timed(gl_open, [&] { return real_dlopen(file, mode); });
    gl_handle = library;
  } else if (file != nullptr && driver_open.calls == 0) {
    // The first that loads: the loaders try paths that do not exist first.
    const std::int64_t open_begin = Now();
    library = real_dlopen(file, mode);
    const std::int64_t open_end = Now();
    const char* holder = library != nullptr ? DriverHolder(file, library) : nullptr;
    if (holder != nullptr && driver_open.calls.fetch_add(1) == 0) {
      driver_open.first_begin = open_begin;
      driver_open.first_end = open_end;
      driver_open.last_end = open_end;
      const char* base = std::strrchr(holder, '/');
      std::snprintf(driver_library, sizeof driver_library, "%s",
                    base != nullptr ? base + 1 : holder);
    }
  } else {
    library = real_dlopen(file, mode);
  }
  TraceLoaderCall('o', file, begin, tracing ? Now() : 0, __builtin_return_address(0));
  return library;
}

__attribute__((visibility("default"))) void* dlsym(void* handle, const char* name) {
  ResolveReal();
  const std::int64_t begin = tracing ? Now() : 0;
  void* symbol = real_dlsym(handle, name);
  TraceLoaderCall('s', name, begin, tracing ? Now() : 0, __builtin_return_address(0));
  if (symbol == nullptr) return symbol;
  // Hands out a wrapper once the real entry point is known.
  auto wrap = [&](auto& real, auto wrapper) -> void* {
    real = reinterpret_cast<std::remove_reference_t<decltype(real)>>(symbol);
    return reinterpret_cast<void*>(wrapper);
  };
  if (std::strcmp(name, "glXMakeContextCurrent") == 0) return wrap(real_make_current, MakeCurrent);
  if (std::strcmp(name, "glNewList") == 0) return wrap(real_new_list, NewList);
  if (std::strcmp(name, "glEndList") == 0) return wrap(real_end_list, EndList);
  if (std::strcmp(name, "glXSwapBuffers") == 0) return wrap(real_swap, SwapBuffers);
  if (std::strcmp(name, "glXCreateWindow") == 0) return wrap(real_create_window, CreateWindow);
  if (std::strcmp(name, "glViewport") == 0) return wrap(real_viewport, Viewport);
  if (std::strcmp(name, "glXGetFBConfigs") == 0) return wrap(real_get_configs, GetConfigs);
  if (std::strcmp(name, "glClear") == 0) return wrap(real_clear, Clear);
  if (std::strcmp(name, "glXCreateNewContext") == 0)
    return wrap(real_create_context, CreateContext);
  return symbol;
}

__attribute__((visibility("default"))) void* malloc(std::size_t size) {
  void* p = __libc_malloc(size);
  CountAllocation();
  return p;
}

__attribute__((visibility("default"))) void* calloc(std::size_t count, std::size_t size) {
  void* p = __libc_calloc(count, size);
  CountAllocation();
  return p;
}

__attribute__((visibility("default"))) void* realloc(void* pointer, std::size_t size) {
  void* p = __libc_realloc(pointer, size);
  CountAllocation();
  return p;
}

__attribute__((visibility("default"))) void* memalign(std::size_t alignment, std::size_t size) {
  void* p = __libc_memalign(alignment, size);
  CountAllocation();
  return p;
}

__attribute__((visibility("default"))) void* aligned_alloc(std::size_t alignment,
                                                           std::size_t size) {
  void* p = __libc_memalign(alignment, size);
  CountAllocation();
  return p;
}

__attribute__((visibility("default"))) int posix_memalign(void** out, std::size_t alignment,
                                                          std::size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(alignment, size);
  CountAllocation();
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

__attribute__((visibility("default"))) int mallopt(int parameter, int value) {
  if (parameter == M_TRIM_THRESHOLD) set_trim_threshold = value;
  return __libc_mallopt(parameter, value);
}

}  // extern "C"

namespace {

void* New(std::size_t size) {
  void* p = __libc_malloc(size != 0 ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  CountAllocation();
  return p;
}

void* NewAligned(std::size_t size, std::align_val_t alignment) {
  void* p = __libc_memalign(static_cast<std::size_t>(alignment), size != 0 ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  CountAllocation();
  return p;
}

void* NewNothrow(std::size_t size) noexcept {
  void* p = __libc_malloc(size != 0 ? size : 1);
  CountAllocation();
  return p;
}

}  // namespace

__attribute__((visibility("default"))) void* operator new(std::size_t size) { return New(size); }
__attribute__((visibility("default"))) void* operator new[](std::size_t size) { return New(size); }
__attribute__((visibility("default"))) void* operator new(std::size_t size,
                                                          const std::nothrow_t&) noexcept {
  return NewNothrow(size);
}
__attribute__((visibility("default"))) void* operator new[](std::size_t size,
                                                            const std::nothrow_t&) noexcept {
  return NewNothrow(size);
}
__attribute__((visibility("default"))) void* operator new(std::size_t size,
                                                          std::align_val_t alignment) {
  return NewAligned(size, alignment);
}
__attribute__((visibility("default"))) void* operator new[](std::size_t size,
                                                            std::align_val_t alignment) {
  return NewAligned(size, alignment);
}
