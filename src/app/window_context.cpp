/*
 * Opens the window's GL context in steps, libraries, device context, pixel format, then
 * activation, and takes it down in reverse.
 */
#include "app/window_context.h"

#include "core/pixel_format.h"
#include "gl/gl_binding.h"

WindowContextStatus OpenWindowContext(ContextLayer& layer, NativeWindow& window, DeviceContext& dc,
                                      RenderContext& rc) {
  if (!gl::LoadLibraries(gl::kGLLibrary, gl::kGLULibrary)) return WindowContextStatus::kNoLibraries;
  dc = layer.GetDC(window);
  PixelFormatRequest request;
  request.double_buffer = true;
  request.color_bits = DesktopColorBits(layer);
  request.depth_bits = 24;
  rc = CreateRenderingContext(layer, dc, request);
  // One exit for three failures: whatever was obtained is given back, the rendering context before
  // its device context, and both handles are reset so the caller holds no stale ones.
  if (dc == DeviceContext::kNone || rc == RenderContext::kNone ||
      !ActivateRenderingContext(layer, dc, rc)) {
    if (rc != RenderContext::kNone) layer.DeleteContext(rc);
    if (dc != DeviceContext::kNone) layer.ReleaseDC(window, dc);
    dc = DeviceContext::kNone;
    rc = RenderContext::kNone;
    return WindowContextStatus::kNoContext;
  }
  return WindowContextStatus::kCurrent;
}

void CloseWindowContext(ContextLayer& layer, NativeWindow& window, DeviceContext dc,
                        RenderContext rc) {
  // The context is released from use first, then deleted, and the device context it was made on
  // goes last.
  DeactivateRenderingContext(layer);
  layer.DeleteContext(rc);
  layer.ReleaseDC(window, dc);
}

int DesktopColorBits(ContextLayer& layer) {
  return ColorBitsForScreenDepth(layer.ScreenBitsPerPixel());
}
