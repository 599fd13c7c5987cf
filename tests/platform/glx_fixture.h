// What the real-GLX tests share: their own X connection, a plain X window for the context layer
// to realize, and a fixture with the window's context current.
#pragma once

// Xlib's None and Bool macros break gtest's headers, so gtest comes first.
// clang-format off
#include <gtest/gtest.h>
// clang-format on
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "gl/gl_binding.h"
#include "gl/glx_api.h"
#include "platform/context_layer.h"
#include "platform/glx_context_layer.h"
#include "platform/plain_x_window.h"
#include "platform/x_errors.h"

inline constexpr const char* kNoDisplay =
    "DISPLAY is not set: these tests need an X server, e.g. Xvfb :91 -screen 0 1280x1024x24 & "
    "with DISPLAY=:91";

// Xvfb refuses a connection now and then (EAGAIN) when connections follow each other
// closely, as they do from test to test: try again a little later, for as long as a loaded
// machine can make it take.
inline Display* ConnectToDisplay() {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  Display* dpy = XOpenDisplay(nullptr);
  while (dpy == nullptr && std::chrono::steady_clock::now() < give_up) {
    usleep(10000);
    dpy = XOpenDisplay(nullptr);
  }
  return dpy;
}

// A test's own connection to the server in DISPLAY; null (with a failure) when there is none.
inline Display* OpenTestDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    ADD_FAILURE() << kNoDisplay;
    return nullptr;
  }
  Display* dpy = ConnectToDisplay();
  if (dpy == nullptr) ADD_FAILURE() << "cannot open the X display " << name;
  return dpy;
}

// A window whose native window cannot be made.
class UnrealizableWindow : public NativeWindow {
 public:
  unsigned long Realize(const NativeVisual*) override { return 0; }
  unsigned long NativeId() const override { return 0; }
};

// The window's double-buffered context is current on a 64 x 64 window. Whatever the test did,
// no X error may have reached the logging handler by the end.
class GlxFixture : public ::testing::Test {
 protected:
  static constexpr int kWindowSize = 64;

  void SetUp() override {
    dpy_ = OpenTestDisplay();
    ASSERT_NE(dpy_, nullptr);
    ASSERT_TRUE(gl::LoadLibraries(gl::kGLLibrary, gl::kGLULibrary));
    xerr::InstallXErrorHandlers();
    testing::internal::CaptureStderr();
    capturing_ = true;

    layer_ = std::make_unique<GlxContextLayer>(dpy_, DefaultScreen(dpy_));
    window_ = std::make_unique<PlainXWindow>(dpy_, kWindowSize, kWindowSize);
    dc_ = layer_->GetDC(*window_);
    PixelFormatRequest request;
    request.color_bits = layer_->ScreenBitsPerPixel();
    rc_ = CreateRenderingContext(*layer_, dc_, request);
    ASSERT_NE(rc_, RenderContext::kNone);
    ASSERT_TRUE(ActivateRenderingContext(*layer_, dc_, rc_));
  }

  void TearDown() override {
    if (layer_ != nullptr) {
      DeactivateRenderingContext(*layer_);
      layer_->DeleteContext(rc_);
      layer_->ReleaseDC(*window_, dc_);
      layer_.reset();
    }
    window_.reset();
    if (dpy_ != nullptr) XSync(dpy_, False);
    if (capturing_) {
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(err.find("Lorvane: X error"), std::string::npos) << err;
    }
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
  }

  Display* dpy_ = nullptr;
  bool capturing_ = false;
  std::unique_ptr<GlxContextLayer> layer_;
  std::unique_ptr<PlainXWindow> window_;
  DeviceContext dc_ = DeviceContext::kNone;
  RenderContext rc_ = RenderContext::kNone;
};
