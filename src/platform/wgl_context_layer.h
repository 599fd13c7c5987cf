// The context layer on WGL: the calls as Windows names them. Handles are the Win32 handles
// themselves (HDC, HGLRC, HPBUFFERARB). The extension entry points are looked up with
// wglGetProcAddress after a context is current, and used only when the extension string lists
// their extension; without it the call fails without reaching the platform. gl::LoadLibraries
// must have succeeded first.
#pragma once

#include "platform/context_layer.h"

class WglContextLayer : public ContextLayer {
 public:
  const char* PlatformName() const override { return "WGL"; }
  // The screen's bits per pixel (GetDeviceCaps BITSPIXEL).
  int ScreenBitsPerPixel() override;

  // GetDC and ReleaseDC of the window (its class has CS_OWNDC: the DC is the window's own).
  DeviceContext GetDC(NativeWindow& window) override;
  void ReleaseDC(NativeWindow& window, DeviceContext dc) override;

  // ChoosePixelFormat for the request; SetPixelFormat unless dc has that format already;
  // wglCreateContext.
  RenderContext CreateContext(DeviceContext dc, const PixelFormatRequest& request) override;
  RenderContext CreateContext(DeviceContext dc) override;
  bool MakeCurrent(DeviceContext dc, RenderContext rc) override;
  bool DeleteContext(RenderContext rc) override;
  bool ShareLists(RenderContext first, RenderContext second) override;
  bool SwapBuffers(DeviceContext dc) override;
  // Reads wglGetExtensionsStringARB on the current DC and resolves the entry points of
  // WGL_ARB_pixel_format, WGL_ARB_pbuffer and WGL_ARB_render_texture that it lists.
  void ResolveExtensions() override;

  DeviceContext GetCurrentDC() override;
  bool ChoosePixelFormat(DeviceContext dc, const int* int_attribs, const float* float_attribs,
                         unsigned max_formats, int* formats, unsigned* count) override;
  PBufferHandle CreatePbuffer(DeviceContext dc, int format, int width, int height,
                              const int* attribs) override;
  bool QueryPbuffer(PBufferHandle pbuffer, int attribute, int* value) override;
  DeviceContext GetPbufferDC(PBufferHandle pbuffer) override;
  int ReleasePbufferDC(PBufferHandle pbuffer, DeviceContext dc) override;
  bool DestroyPbuffer(PBufferHandle pbuffer) override;
  bool BindTexImage(PBufferHandle pbuffer, int buffer) override;
  bool ReleaseTexImage(PBufferHandle pbuffer, int buffer) override;
  // A pbuffer's image is bound in GL's orientation (row 0 at the bottom).
  ImageOrientation BoundImageOrientation(PBufferHandle) override {
    return ImageOrientation::kBottomUp;
  }

  // Names the first of the three extensions that is missing, else null.
  const char* OffscreenUnavailableReason() override;

  // What the extension string listed at the last ResolveExtensions.
  bool HasPixelFormat() const { return pixel_format_; }
  bool HasPbuffer() const { return pbuffer_; }
  bool HasRenderTexture() const { return render_texture_; }

 private:
  // "<call> failed: " and GetLastError's message and number.
  void NoteWin32Failure(ContextStep step, const char* call);

  bool extensions_read_ = false;
  bool pixel_format_ = false;
  bool pbuffer_ = false;
  bool render_texture_ = false;
};
