#include "platform/glx_preload.h"

#include <X11/Xlibint.h>
#include <unistd.h>
// After Xlibint.h, whose protocol types it uses.
#include <GL/glxproto.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kVendorNames = 0x20F6;  // GLX_VENDOR_NAMES_EXT
constexpr int kExtensions = 3;        // GLX_EXTENSIONS

bool ServerError = false;
int NoteError(Display*, XErrorEvent*) {
  ServerError = true;
  return 0;
}

// glXQueryServerString's request, made without the GL library; empty on an error (a server
// that does not know the name says BadValue).
std::string QueryServerString(Display* dpy, int glx_major, int screen, int name) {
  ServerError = false;
  const XErrorHandler previous = XSetErrorHandler(NoteError);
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
  XSetErrorHandler(previous);
  return ServerError ? std::string() : text;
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

}  // namespace

gl::PreloadPlan PlanGlPreload(Display* dpy, int screen) {
  gl::PreloadPlan plan;
  int glx_major = 0, first_event = 0, first_error = 0;
  if (!XQueryExtension(dpy, "GLX", &glx_major, &first_event, &first_error)) return plan;
  const std::string vendor = VendorName(dpy, screen, glx_major);
  // libglvnd takes no vendor name with a path in it.
  if (vendor.empty() || vendor.find('/') != std::string::npos) return plan;
  plan.vendor = "libGLX_" + vendor + ".so.0";
  if (vendor != "mesa" || !MesaLoadsSoftwareDriver(dpy)) return plan;
  plan.driver = "swrast";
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
