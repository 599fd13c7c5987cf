/*
 * Realize creates the window on its first call and hands back the stored id on later ones; the
 * destructor destroys whatever was created. The display and the title are kept as bare pointers,
 * so the display must outlive the object and the title must last until Realize.
 */
#include "platform/plain_x_window.h"

#include <X11/Xatom.h>

#include "platform/x11_visual.h"

PlainXWindow::PlainXWindow(Display* dpy, int width, int height, const char* title, bool maximized)
    : dpy_(dpy), width_(width), height_(height), title_(title), maximized_(maximized) {}

PlainXWindow::~PlainXWindow() {
  if (window_ != 0) XDestroyWindow(dpy_, window_);
}

unsigned long PlainXWindow::Realize(const NativeVisual* visual) {
  if (window_ != 0) return window_;
  if (visual == nullptr) return 0;
  const XVisualInfo* info = visual->info;
  XSetWindowAttributes attributes = {};
  attributes.colormap = visual->colormap;
  // Left unset, the border would be copied from the parent, which the server refuses with BadMatch
  // when the visual's depth differs from the root's.
  attributes.border_pixel = 0;
  window_ = XCreateWindow(dpy_, RootWindow(dpy_, info->screen), 0, 0, static_cast<unsigned>(width_),
                          static_cast<unsigned>(height_), 0, info->depth, InputOutput, info->visual,
                          CWColormap | CWBorderPixel, &attributes);
  if (title_ != nullptr) XStoreName(dpy_, window_, title_);
  if (maximized_) {
    // Read by the window manager when the window is first mapped.
    char* names[] = {const_cast<char*>("_NET_WM_STATE"),
                     const_cast<char*>("_NET_WM_STATE_MAXIMIZED_VERT"),
                     const_cast<char*>("_NET_WM_STATE_MAXIMIZED_HORZ")};
    Atom atoms[3] = {};
    XInternAtoms(dpy_, names, 3, False, atoms);
    // atoms[0] names the property and the two atoms after it are its value, hence the count of 2.
    XChangeProperty(dpy_, window_, atoms[0], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(atoms + 1), 2);
  }
  XMapWindow(dpy_, window_);
  // Waits until the server has handled the requests, so errors from creating the window arrive
  // here.
  XSync(dpy_, False);
  return window_;
}
