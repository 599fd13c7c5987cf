// An off-screen render target with a GL context of its own whose colour buffer is bound as the
// image of a texture in the window's context, without copying a pixel.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gl/gl_api.h"
#include "platform/context_layer.h"

// The attribute lists the buffer asks the layer for, in the layer's attribute names.
// A single-buffered RGBA format with depth that can draw to an off-screen buffer.
extern const int kPixelFormatIntAttribs[13];
extern const float kPixelFormatFloatAttribs[1];
// The buffer's colour buffer is bound as the RGBA image of a 2D texture.
extern const int kPbufferAttribs[5];

class TPixelBuffer {
 public:
  // Builds the buffer step by step with the window's context current, logging each step; stops
  // at the first failing step and leaves that step's handle and all later ones at 0. Raises
  // std::out_of_range for a negative size, before anything exists. The caller owns the result.
  static std::unique_ptr<TPixelBuffer> Create(ContextLayer& layer, int AWidth, int AHeight,
                                              DeviceContext ADC, RenderContext ARC);
  // Deletes the context, releases the buffer's device context and destroys the buffer, in this
  // order, however far construction got.
  ~TPixelBuffer();

  TPixelBuffer(const TPixelBuffer&) = delete;
  TPixelBuffer& operator=(const TPixelBuffer&) = delete;

  void MakeCurrent();
  void RestoreContext();
  // Bind and release the buffer's image as FTexture's in the current context; where the layer
  // binds it top down, the texture matrix turns it into GL's orientation meanwhile (the
  // matrix mode is kept), so the caller draws it as any texture.
  void BindTexture();
  void ReleaseTexture();

  RenderContext FPBufferRC() const { return FPBufferRC_; }
  DeviceContext FPBufferDC() const { return FPBufferDC_; }
  PBufferHandle FPBuffer() const { return FPBuffer_; }
  GLuint FTexture() const { return FTexture_; }
  unsigned FWidth() const { return FWidth_; }
  unsigned FHeight() const { return FHeight_; }

  // The creation log, one line per step.
  const std::vector<std::string>& Log() const { return FLog_; }
  // True when every step succeeded.
  bool Complete() const { return FPBufferRC_ != RenderContext::kNone; }

 private:
  TPixelBuffer(ContextLayer& layer, int AWidth, int AHeight, DeviceContext ADC, RenderContext ARC);
  void Construct();

  ContextLayer& layer_;
  std::vector<std::string> FLog_;
  DeviceContext FPBufferDC_ = DeviceContext::kNone;
  RenderContext FPBufferRC_ = RenderContext::kNone;
  DeviceContext FWindowDC_ = DeviceContext::kNone;
  RenderContext FWindowRC_ = RenderContext::kNone;
  PBufferHandle FPBuffer_ = PBufferHandle::kNone;
  unsigned FWidth_ = 0;
  unsigned FHeight_ = 0;
  GLuint FTexture_ = 0;
  bool top_down_ = false;  // the layer binds the image with its rows top down
};
