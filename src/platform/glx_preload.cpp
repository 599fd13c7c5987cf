#include "platform/glx_preload.h"

#include <X11/Xlibint.h>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
// After Xlibint.h, whose protocol types it uses.
#include <GL/glxproto.h>
// Xlibint.h's min and max macros break the C++ library's headers below.
#undef min
#undef max

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gl/gl_preload.h"
#include "platform/x_errors.h"

namespace {

constexpr int kVendorNames = 0x20F6;  // GLX_VENDOR_NAMES_EXT
constexpr int kExtensions = 3;        // GLX_EXTENSIONS

// glXQueryServerString's request, made without the GL library; empty on an error (a server
// that does not know the name says BadValue).
std::string QueryServerString(Display* dpy, int glx_major, int screen, int name) {
  xerr::XErrorTrap trap(dpy);
  std::string text;
  LockDisplay(dpy);
  xGLXQueryServerStringReq* request = nullptr;
  GetReq(GLXQueryServerString, request);
  request->reqType = static_cast<CARD8>(glx_major);
  request->glxCode = X_GLXQueryServerString;
  request->screen = static_cast<CARD32>(screen);
  request->name = static_cast<CARD32>(name);
  xGLXQueryServerStringReply reply{};
  if (_XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, False) != 0) {
    const unsigned long bytes = static_cast<unsigned long>(reply.length) * 4;
    if (reply.n > 0 && reply.n <= bytes && bytes <= (1u << 20)) {
      text.resize(bytes);
      _XRead(dpy, text.data(), static_cast<long>(bytes));
      text.resize(std::strlen(text.c_str()));
    } else if (bytes > 0) {
      _XEatDataWords(dpy, reply.length);
    }
  }
  UnlockDisplay(dpy);
  SyncHandle();
  return trap.Failed() ? std::string() : text;
}

bool HasWord(const std::string& list, const char* word) {
  const std::size_t length = std::strlen(word);
  for (std::size_t at = list.find(word); at != std::string::npos; at = list.find(word, at + 1)) {
    const bool starts = at == 0 || list[at - 1] == ' ';
    const bool ends = at + length == list.size() || list[at + length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The vendor libglvnd picks for the screen: the environment's, or the first the server names.
std::string VendorName(Display* dpy, int screen, int glx_major) {
  if (const char* forced = std::getenv("__GLX_VENDOR_LIBRARY_NAME"); forced != nullptr && *forced)
    return forced;
  if (!HasWord(QueryServerString(dpy, glx_major, screen, kExtensions), "GLX_EXT_libglvnd"))
    return {};
  const std::string names = QueryServerString(dpy, glx_major, screen, kVendorNames);
  const std::size_t end = names.find(' ');
  return names.substr(0, end);
}

// Mesa's software driver when it will be Mesa's choice: no direct rendering on the server, or
// software asked for; nothing when an environment variable may change Mesa's choice.
bool MesaLoadsSoftwareDriver(Display* dpy) {
  if (Set("LIBGL_ALWAYS_INDIRECT") || Set("MESA_LOADER_DRIVER_OVERRIDE") || Set("GALLIUM_DRIVER")) {
    return false;
  }
  if (Set("LIBGL_ALWAYS_SOFTWARE")) return true;
  int count = 0;
  char** names = XListExtensions(dpy, &count);
  bool direct = false;
  for (int i = 0; i < count; ++i)
    direct |= std::strcmp(names[i], "DRI3") == 0 || std::strcmp(names[i], "DRI2") == 0;
  if (names != nullptr) XFreeExtensionList(names);
  return !direct;
}

// The file of the loaded library that defines the symbol.
std::string FileDefining(void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

// Mesa 22's loader: each directory of the path, its tls/ first, the driver loaded global while
// Mesa's GLX library is global too, so that the driver sees it.
std::string OpenDriverFile(void* vendor, const GlxPreloadPlan& plan, std::string* why) {
  std::string path = plan.driver_path;
  if (path.empty()) {
    char origin[PATH_MAX] = {};
    if (dlinfo(vendor, RTLD_DI_ORIGIN, origin) != 0) return {};
    path = std::string(origin) + "/dri";
  }
  void* global = dlopen(plan.vendor.c_str(), RTLD_NOW | RTLD_GLOBAL);
  std::string loaded;
  for (std::size_t begin = 0; begin <= path.size() && loaded.empty();) {
    std::size_t end = path.find(':', begin);
    if (end == std::string::npos) end = path.size();
    const std::string directory = path.substr(begin, end - begin);
    for (const char* sub : {"/tls/", "/"}) {
      const std::string file = directory + sub + plan.software_driver + "_dri.so";
      if (access(file.c_str(), R_OK) != 0) continue;
      if (dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL) != nullptr) {
        loaded = file;
        break;
      }
      if (why != nullptr) *why = dlerror();
    }
    begin = end + 1;
  }
  if (global != nullptr) dlclose(global);
  return loaded;
}

}  // namespace

GlxPreloadPlan PlanGlPreload(Display* dpy, int screen) {
  GlxPreloadPlan plan;
  int glx_major = 0, first_event = 0, first_error = 0;
  if (!XQueryExtension(dpy, "GLX", &glx_major, &first_event, &first_error)) return plan;
  const std::string vendor = VendorName(dpy, screen, glx_major);
  // libglvnd takes no vendor name with a path in it.
  if (vendor.empty() || vendor.find('/') != std::string::npos) return plan;
  plan.vendor = "libGLX_" + vendor + ".so.0";
  if (vendor != "mesa" || !MesaLoadsSoftwareDriver(dpy)) return plan;
  plan.software_driver = "swrast";
  // Mesa reads the path only for a program that runs as its own user.
  if (getuid() == geteuid() && getgid() == getegid()) {
    if (const char* path = std::getenv("LIBGL_DRIVERS_PATH"); path != nullptr && *path) {
      plan.driver_path = path;
    } else if (const char* old = std::getenv("LIBGL_DRIVERS_DIR"); old != nullptr && *old) {
      plan.driver_path = old;
    }
  }
  return plan;
}

std::string LoadPlannedLibraries(const GlxPreloadPlan& plan, std::string* why) {
  if (plan.vendor.empty()) return {};
  // As libglvnd opens a vendor library.
  void* vendor = dlopen(plan.vendor.c_str(), RTLD_LAZY);
  if (vendor == nullptr) {
    if (why != nullptr) *why = dlerror();
    return {};
  }
  // Mesa 25's vendor library links the gallium library that holds every driver, and creates
  // its screens with this entry point of it; Mesa 22's opens a _dri.so file that holds one.
  if (std::string gallium = FileDefining(dlsym(vendor, "driCreateNewScreen3")); !gallium.empty())
    return gallium;
  if (plan.software_driver.empty()) return {};
  return OpenDriverFile(vendor, plan, why);
}

void PreloadGlDriverFor(Display* dpy, int screen) {
  gl::ContinuePreloading([plan = PlanGlPreload(dpy, screen)] { LoadPlannedLibraries(plan); });
}

void DescribeMissingDriver(Display* dpy, int screen, char* out, std::size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  std::string why;
  if (LoadPlannedLibraries(PlanGlPreload(dpy, screen), &why).empty() && !why.empty())
    std::snprintf(out, size, "the GL driver did not load (%s)", why.c_str());
}
