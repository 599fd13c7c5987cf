// The visual an X window is made with, as the GLX layer chose it: fixed at the window's creation.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct NativeVisual {
  const XVisualInfo* info;  // valid only during Realize
  // The window's own colormap for the visual, which need not be the screen's default one.
  Colormap colormap;
};
