/*
 * Renders off screen into a pixel buffer whose image can then serve as a texture in the window's
 * context. Construction runs through the layer in a fixed order, each step needing the handle from
 * the one before: pixel format, buffer, device context, GL context, and last the texture. A step
 * that fails ends construction early and leaves its message in the log. Afterwards the caller
 * switches to the buffer to draw, switches back to the window, and binds the image for as long as
 * it is sampled.
 */
#include "platform/glPBuffer.h"

#include <stdexcept>

#include "gl/gl_api.h"
#include "platform/pixel_format_attribs.h"

// Attribute and value in pairs.
// clang-format off
const int kPixelFormatIntAttribs[13] = {
    pfa::kSupportOpenGL, 1,
    pfa::kDrawToPbuffer, 1,
    pfa::kColorBits, 24,
    pfa::kAlphaBits, 8,
    pfa::kDepthBits, 24,
    pfa::kDoubleBuffer, 0,
    0};
const float kPixelFormatFloatAttribs[1] = {0.0f};
// Asks for a buffer whose colour image can be bound as a 2D RGBA texture, which BindTexture relies
// on.
const int kPbufferAttribs[5] = {
    pfa::kTextureFormat, pfa::kTextureRGBA,
    pfa::kTextureTarget, pfa::kTexture2D,
    0};
// clang-format on

namespace {

// The most formats the layer may write into Construct's array; only the first one is used.
constexpr unsigned kMaxFormats = 65;

std::string Line(const char* step, const std::string& detail) {
  return std::string("PixelBuffer->") + step + "->" + detail;
}

std::string Number(std::uintptr_t value) { return std::to_string(value); }

// t' = 1 - t: turns a top-down bound image into GL's bottom-up orientation.
constexpr GLfloat kFlipT[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};

// The current context's texture matrix; m null loads the identity. The caller's matrix mode
// is kept.
void LoadTextureMatrix(const GLfloat* m) {
  // Preset so that the restore below still passes a valid mode if the query writes nothing.
  GLint mode = GL_MODELVIEW;
  gl::glGetIntegerv(GL_MATRIX_MODE, &mode);
  gl::glMatrixMode(GL_TEXTURE);
  if (m != nullptr) {
    gl::glLoadMatrixf(m);
  } else {
    gl::glLoadIdentity();
  }
  gl::glMatrixMode(static_cast<GLenum>(mode));
}

}  // namespace

std::unique_ptr<TPixelBuffer> TPixelBuffer::Create(ContextLayer& layer, int AWidth, int AHeight,
                                                   DeviceContext ADC, RenderContext ARC) {
  // Checked before the constructor casts to unsigned, where -1 would turn into 4294967295.
  if (AWidth < 0 || AHeight < 0) throw std::out_of_range("TPixelBuffer: negative size");
  std::unique_ptr<TPixelBuffer> buffer(new TPixelBuffer(layer, AWidth, AHeight, ADC, ARC));
  // A failure reported by the layer does not throw: the caller gets the object even when
  // construction stopped partway, and the last log line tells at which step.
  buffer->Construct();
  return buffer;
}

TPixelBuffer::TPixelBuffer(ContextLayer& layer, int AWidth, int AHeight, DeviceContext ADC,
                           RenderContext ARC)
    : layer_(layer),
      FWindowDC_(ADC),
      FWindowRC_(ARC),
      FWidth_(static_cast<unsigned>(AWidth)),
      FHeight_(static_cast<unsigned>(AHeight)) {}

void TPixelBuffer::Construct() {
  FLog_.push_back(Line("Creating", "Width=" + Number(FWidth_) + " Height=" + Number(FHeight_)));

  // The pixel format and the buffer are chosen on the current device context, not on ADC.
  const DeviceContext current_dc = layer_.GetCurrentDC();
  if (current_dc == DeviceContext::kNone) {
    FLog_.push_back(Line("wglGetCurrentDC", "Couldn't obtain valid device context"));
    return;
  }
  FLog_.push_back(
      Line("wglGetCurrentDC", "Obtained valid DC : " + Number(HandleValue(current_dc))));

  int formats[kMaxFormats] = {};
  unsigned count = 0;
  if (!layer_.ChoosePixelFormat(current_dc, kPixelFormatIntAttribs, kPixelFormatFloatAttribs,
                                kMaxFormats, formats, &count)) {
    FLog_.push_back(Line("wglChoosePixelFormatARB", "No suitable pixelformat found"));
    return;
  }
  FLog_.push_back(Line("wglChoosePixelFormatARB", Number(count) + " suitable pixelformats found"));

  FPBuffer_ = layer_.CreatePbuffer(current_dc, formats[0], static_cast<int>(FWidth_),
                                   static_cast<int>(FHeight_), kPbufferAttribs);
  if (FPBuffer_ == PBufferHandle::kNone) {
    FLog_.push_back(Line("wglCreatePBufferARB", "Couldn't obtain valid handle"));
    return;
  }
  // Asked once and kept, so that BindTexture and ReleaseTexture agree on whether the texture
  // matrix is involved.
  top_down_ = layer_.BoundImageOrientation(FPBuffer_) == ImageOrientation::kTopDown;
  int width = 0;
  int height = 0;
  // The size received goes only into the log; a query that writes nothing shows there as 0.
  layer_.QueryPbuffer(FPBuffer_, pfa::kPbufferWidth, &width);
  layer_.QueryPbuffer(FPBuffer_, pfa::kPbufferHeight, &height);
  FLog_.push_back(
      Line("wglCreatePBufferARB", "PixelBuffer successfully created.Received size : Width=" +
                                      Number(static_cast<unsigned>(width)) +
                                      " Height=" + Number(static_cast<unsigned>(height))));

  FPBufferDC_ = layer_.GetPbufferDC(FPBuffer_);
  if (FPBufferDC_ == DeviceContext::kNone) {
    FLog_.push_back(Line("wglGetPBufferDCARB", "Couldn't obtain valid DC for PBuffer"));
    return;
  }
  FLog_.push_back(Line("wglGetPBufferDCARB",
                       "Recieved valid DC for PBuffer : " + Number(HandleValue(FPBufferDC_))));

  // No format request is passed: the buffer's device context already has the pixel format the
  // buffer was made with.
  FPBufferRC_ = layer_.CreateContext(FPBufferDC_);
  if (FPBufferRC_ == RenderContext::kNone) {
    FLog_.push_back(Line("wglCreateContext", "Couldn't create rendercontext for PBuffer"));
    return;
  }
  FLog_.push_back(Line("wglCreateContext",
                       "Created rendercontext for PBuffer : " + Number(HandleValue(FPBufferRC_))));

  // In the caller's context, the window's: the texture is drawn there, never in the buffer's.
  gl::glGenTextures(1, &FTexture_);
  gl::glBindTexture(GL_TEXTURE_2D, FTexture_);
  gl::glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(gl::kClampToEdge));
  gl::glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(gl::kClampToEdge));
  // A bound image has no mipmaps: the default minification filter would sample black.
  gl::glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(GL_LINEAR));
  gl::glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLfloat>(GL_LINEAR));
}

TPixelBuffer::~TPixelBuffer() {
  // However far construction got; the layer refuses the 0 handles.
  layer_.DeleteContext(FPBufferRC_);
  layer_.ReleasePbufferDC(FPBuffer_, FPBufferDC_);
  layer_.DestroyPbuffer(FPBuffer_);
  std::vector<std::string>().swap(FLog_);
}

void TPixelBuffer::MakeCurrent() { layer_.MakeCurrent(FPBufferDC_, FPBufferRC_); }

// Returns to the pair given to Create, which need not be what was current before MakeCurrent.
void TPixelBuffer::RestoreContext() { layer_.MakeCurrent(FWindowDC_, FWindowRC_); }

void TPixelBuffer::BindTexture() {
  // The image goes to whatever texture is bound to GL_TEXTURE_2D, so the caller binds the buffer's
  // texture first. For a top-down image the column-major kFlipT gives t' = -1 * t + 1, so t = 0.25
  // samples at 0.75 and the picture stands upright. The matrix is loaded only after a successful
  // bind, and it replaces the current texture matrix instead of multiplying it.
  if (layer_.BindTexImage(FPBuffer_, pfa::kFrontLeft) && top_down_) LoadTextureMatrix(kFlipT);
}

void TPixelBuffer::ReleaseTexture() {
  // Undoes the flip by loading the identity, so a texture matrix the caller had set before
  // BindTexture does not come back. If the release fails, the flip stays in force along with the
  // image.
  if (layer_.ReleaseTexImage(FPBuffer_, pfa::kFrontLeft) && top_down_) LoadTextureMatrix(nullptr);
}
