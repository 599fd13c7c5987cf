// What the running window manager offers a top-level window, asked over a plain X connection:
// the form's helpers for maximising and for the frame's extents. No toolkit here.
#pragma once

#include <X11/Xlib.h>

#include <array>

namespace x11wm {

struct Support {
  bool maximize = false;       // both maximised states
  bool frame_extents = false;  // tells its frame's extents before the first map, when asked
};

// What the window manager that runs supports; nothing when none runs (its check window must
// name itself: a stale one is left by a window manager that has gone).
Support AskWindowManager(Display* dpy, int screen);

// The two _NET_WM_STATE values that together make a window maximised.
std::array<Atom, 2> MaximizedStates(Display* dpy);

// A frame's left, right, top and bottom extents, as the window manager tells them.
struct FrameExtents {
  long left = 0, right = 0, top = 0, bottom = 0;
};

// Asks for the extents the window manager will give the unmapped window and waits for them;
// false when it did not tell them in time. Nothing is taken from the event queue: the toolkit
// gets the property's change too.
bool RequestFrameExtents(Display* dpy, int screen, Window window, FrameExtents& extents);
// The same in two halves: the request, sent as the window is made, and the wait for its answer,
// which may have come meanwhile.
void SendFrameExtentsRequest(Display* dpy, int screen, Window window);
bool WaitForFrameExtents(Display* dpy, Window window, FrameExtents& extents);

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The client's rectangle inside outer bounds framed by the extents. False when the extents are
// not of a frame around a client of at least 1x1 inside the bounds (negative, larger than the
// bounds, or so large that the arithmetic would overflow): the window manager's answer is input
// from another program, and such an answer is taken as none.
bool ClientInside(const Rect& bounds, const FrameExtents& extents, Rect& client);

}  // namespace x11wm
