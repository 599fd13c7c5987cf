/*
 * Learns from X properties whether a window manager runs, whether it can maximise, and how thick a
 * frame it puts around a window. Its answers all come through one bounded property reader that
 * checks type and format. The extents take a request to the root window and then a wait for a
 * property on the window itself; that wait looks for the change through the event queue's gate and
 * leaves it there for the toolkit. The client's rectangle is then plain arithmetic on the extents,
 * without the display.
 */
#include "ui/x11_window_manager.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <cstdint>

#include "ui/application.h"
#include "ui/x11_event_queue.h"

namespace x11wm {
namespace {

// False has the server create a name it does not know yet, so the atom is valid even when no
// window manager uses it.
Atom AtomNamed(Display* dpy, const char* name) { return XInternAtom(dpy, name, False); }

// Reads one 32-bit-format property into a fixed array; returns the number of items read.
int ReadLongs(Display* dpy, Window window, Atom property, Atom type, long* out, int max) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, window, property, 0, max, False, type, &actual_type, &actual_format,
                         &count, &after, &data) != Success) {
    return 0;
  }
  int n = 0;
  if (data != nullptr && actual_type == type && actual_format == 32) {
    // Xlib hands out 32-bit items as C longs, 8 bytes each on 64-bit Linux, so the array must be
    // read as long.
    const long* values = reinterpret_cast<const long*>(data);
    for (; n < static_cast<int>(count) && n < max; ++n) out[n] = values[n];
  }
  // Freed on a type mismatch too: Xlib can return a buffer even when it holds no items.
  if (data != nullptr) XFree(data);
  return n;
}

int SupportedAtoms(Display* dpy, int screen, long* supported, int max) {
  Window root = RootWindow(dpy, screen);
  Atom check = AtomNamed(dpy, "_NET_SUPPORTING_WM_CHECK");
  long wm = 0, wm_self = 0;
  if (ReadLongs(dpy, root, check, XA_WINDOW, &wm, 1) != 1 || wm == 0) return 0;
  if (ReadLongs(dpy, static_cast<Window>(wm), check, XA_WINDOW, &wm_self, 1) != 1 ||
      wm_self != wm) {
    return 0;
  }
  return ReadLongs(dpy, root, AtomNamed(dpy, "_NET_SUPPORTED"), XA_ATOM, supported, max);
}

// How long a window manager that said it tells its frame's extents may take to tell them.
constexpr std::uint32_t kFrameExtentsLimitMs = 2000;

}  // namespace

Support AskWindowManager(Display* dpy, int screen) {
  long supported[512];
  const int n = SupportedAtoms(dpy, screen, supported, 512);
  const std::array<Atom, 2> states = MaximizedStates(dpy);
  const Atom request_extents = AtomNamed(dpy, "_NET_REQUEST_FRAME_EXTENTS");
  bool has_vert = false, has_horz = false;
  Support support;
  for (int i = 0; i < n; ++i) {
    has_vert |= supported[i] == static_cast<long>(states[0]);
    has_horz |= supported[i] == static_cast<long>(states[1]);
    support.frame_extents |= supported[i] == static_cast<long>(request_extents);
  }
  // A window manager that lists only one of the two states counts as unable to maximise.
  support.maximize = has_vert && has_horz;
  return support;
}

std::array<Atom, 2> MaximizedStates(Display* dpy) {
  return {AtomNamed(dpy, "_NET_WM_STATE_MAXIMIZED_VERT"),
          AtomNamed(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ")};
}

bool RequestFrameExtents(Display* dpy, int screen, Window window, FrameExtents& extents) {
  SendFrameExtentsRequest(dpy, screen, window);
  return WaitForFrameExtents(dpy, window, extents);
}

void SendFrameExtentsRequest(Display* dpy, int screen, Window window) {
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = window;
  request.xclient.message_type = AtomNamed(dpy, "_NET_REQUEST_FRAME_EXTENTS");
  request.xclient.format = 32;
  // The root window's substructure masks are what carry the message to the window manager.
  XSendEvent(dpy, RootWindow(dpy, screen), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &request);
  // Sends the request now, since the wait for its answer may start much later.
  XFlush(dpy);
}

bool WaitForFrameExtents(Display* dpy, Window window, FrameExtents& extents) {
  const Atom property = AtomNamed(dpy, "_NET_FRAME_EXTENTS");
  long values[4] = {};
  // The answer may have come, and its change been answered by the toolkit, since the request:
  // then the property is there already.
  if (ReadLongs(dpy, window, property, XA_CARDINAL, values, 4) == 4) {
    extents = {values[0], values[1], values[2], values[3]};
    return true;
  }
  const std::uint32_t start = Application::GetTickCount();
  while (!x11queue::PropertyChangeWaiting(dpy, window, property)) {
    // Unsigned subtraction stays right when the tick count wraps: from 4294967290 to 10 gives 16.
    const std::uint32_t waited = Application::GetTickCount() - start;
    if (waited >= kFrameExtentsLimitMs) return false;
    pollfd connection{ConnectionNumber(dpy), POLLIN, 0};
    // Any traffic ends the poll, so the loop looks again and sleeps only for the time left: after
    // 1500 ms, at most 500 more.
    poll(&connection, 1, static_cast<int>(kFrameExtentsLimitMs - waited));
  }
  if (ReadLongs(dpy, window, property, XA_CARDINAL, values, 4) != 4) return false;
  extents = {values[0], values[1], values[2], values[3]};
  return true;
}

bool ClientInside(const Rect& bounds, const FrameExtents& extents, Rect& client) {
  // Each extent is checked against the bounds before any sum is made, so nothing overflows.
  const long width = bounds.width, height = bounds.height;
  if (extents.left < 0 || extents.right < 0 || extents.top < 0 || extents.bottom < 0) return false;
  // With a width of 800 and a left of 5, a right of 794 leaves a client 1 wide, while 795 is
  // refused.
  if (extents.left >= width || extents.right >= width - extents.left) return false;
  if (extents.top >= height || extents.bottom >= height - extents.top) return false;
  client.x = bounds.x + static_cast<int>(extents.left);
  client.y = bounds.y + static_cast<int>(extents.top);
  client.width = static_cast<int>(width - extents.left - extents.right);
  client.height = static_cast<int>(height - extents.top - extents.bottom);
  return true;
}

}  // namespace x11wm
