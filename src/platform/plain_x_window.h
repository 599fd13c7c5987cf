// A bare X window for the context layer to realize, for programs without a toolkit: made at
// the origin with the visual and colormap the layer chose, and mapped at once; asked to be
// maximised, a window manager gives it the size it gives any maximised window.
#pragma once

#include <X11/Xlib.h>

#include "platform/context_layer.h"

class PlainXWindow : public NativeWindow {
 public:
  // A null title leaves the window unnamed.
  PlainXWindow(Display* dpy, int width, int height, const char* title = nullptr,
               bool maximized = false);
  ~PlainXWindow() override;
  PlainXWindow(const PlainXWindow&) = delete;
  PlainXWindow& operator=(const PlainXWindow&) = delete;

  unsigned long Realize(const NativeVisual* visual) override;
  unsigned long NativeId() const override { return window_; }

 private:
  Display* dpy_;
  int width_;
  int height_;
  const char* title_;
  bool maximized_;
  Window window_ = 0;
};
