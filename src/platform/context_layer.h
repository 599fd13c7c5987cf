// The GL context layer: what the viewer needs of the platform to get GL contexts on its window
// and on an off-screen buffer. Handles are opaque numbers, kNone (0) meaning none, so that the
// viewer and the pixel buffer can run against a scripted fake as well as against a platform's
// layer. Each kind is a type of its own: a context passed where a device context belongs does
// not compile.
#pragma once

#include <cstdint>

enum class DeviceContext : std::uintptr_t { kNone = 0 };
enum class RenderContext : std::uintptr_t { kNone = 0 };
enum class PBufferHandle : std::uintptr_t { kNone = 0 };

// The number behind a handle, for logs and for a layer's own lookup.
template <typename Handle>
constexpr std::uintptr_t HandleValue(Handle handle) {
  return static_cast<std::uintptr_t>(handle);
}

// What a platform's native window is made with, as its context layer chose it for the pixel
// format: on X11 a visual and a colormap (x11_visual.h); Win32 fixes nothing at creation and
// passes none.
struct NativeVisual;

// A window that carries a GL surface. On X11 its native window can only be made once the pixel
// format is known (an X window's visual is fixed at creation), so the context layer asks for it.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  // Creates the native window unless it exists already, with the visual where the platform
  // has one (null on Win32); returns its id (an X window id, an HWND), or 0 when it could not
  // be made.
  virtual std::uintptr_t Realize(const NativeVisual* visual) = 0;
  // The native window's id, or 0 before Realize.
  virtual std::uintptr_t NativeId() const = 0;
};

// The step at which a window's context could not be had, whichever platform's calls it took.
// Tests and callers go by the step; the reason's wording is the layer's.
enum class ContextStep {
  kNone,
  kPixelFormat,    // no pixel format (GLX config) serves the request
  kWindow,         // the window's device context, or its pixel format, visual or surface
  kCreateContext,  // the platform refused the context
  kMakeCurrent,    // the context could not be made current on the window
  kNoRendering,    // current, but without a GL version: a context that cannot draw
};

struct ContextFailure {
  ContextStep step = ContextStep::kNone;
  // One line naming the platform call and the platform's own error, "GLX: ..." or "WGL: ...".
  char reason[512] = {};
};

// kBottomUp: GL's own orientation, texture row 0 at the bottom of the image; kTopDown: row 0
// is the image's top.
enum class ImageOrientation { kBottomUp, kTopDown };

struct PixelFormatRequest {
  bool double_buffer = true;
  int color_bits = 32;
  int depth_bits = 24;
  int stencil_bits = 0;
  int accum_bits = 0;
  int aux_buffers = 0;
  int layer = 0;  // 0: the main plane
};

class ContextLayer {
 public:
  virtual ~ContextLayer() = default;

  // "GLX", "WGL": how the layer's reasons begin.
  virtual const char* PlatformName() const = 0;
  // The last failure of a window context's making (CreateContext with a request, its first
  // MakeCurrent, ActivateRenderingContext); step kNone while there was none.
  virtual const ContextFailure& LastFailure() const { return failure_; }
  // Records a failure: the reason is the platform's name, ": " and the printf-formatted text.
  virtual void NoteFailure(ContextStep step, const char* format, ...)
      __attribute__((format(printf, 3, 4)));

  // Colour depth of the screen, in bits per pixel.
  virtual int ScreenBitsPerPixel() = 0;

  // The window's device context; its pixel format is set by the first CreateContext on it.
  virtual DeviceContext GetDC(NativeWindow& window) = 0;
  virtual void ReleaseDC(NativeWindow& window, DeviceContext dc) = 0;

  // Chooses the closest pixel format for the request, sets it on dc (left alone when dc has it
  // already) and creates a context for it; kNone when no format, visual or context can be had.
  virtual RenderContext CreateContext(DeviceContext dc, const PixelFormatRequest& request) = 0;
  // A context for the pixel format dc already has (an off-screen buffer's); 0 on failure.
  virtual RenderContext CreateContext(DeviceContext dc) = 0;
  // Makes rc current on dc for this thread; rc kNone leaves no context current.
  virtual bool MakeCurrent(DeviceContext dc, RenderContext rc) = 0;
  virtual bool DeleteContext(RenderContext rc) = 0;
  // Lets second use first's display lists; second must not have been made current yet.
  virtual bool ShareLists(RenderContext first, RenderContext second) = 0;
  virtual bool SwapBuffers(DeviceContext dc) = 0;
  // Looks the extension strings up and resolves the extension entry points; after MakeCurrent.
  virtual void ResolveExtensions() = 0;

  // Off-screen buffers. Attribute lists are (attribute, value) pairs ended by 0, with the
  // pixel-format, pbuffer and render-texture attribute values of pixel_format_attribs.h.
  virtual DeviceContext GetCurrentDC() = 0;
  virtual bool ChoosePixelFormat(DeviceContext dc, const int* int_attribs,
                                 const float* float_attribs, unsigned max_formats, int* formats,
                                 unsigned* count) = 0;
  virtual PBufferHandle CreatePbuffer(DeviceContext dc, int format, int width, int height,
                                      const int* attribs) = 0;
  virtual bool QueryPbuffer(PBufferHandle pbuffer, int attribute, int* value) = 0;
  virtual DeviceContext GetPbufferDC(PBufferHandle pbuffer) = 0;
  virtual int ReleasePbufferDC(PBufferHandle pbuffer, DeviceContext dc) = 0;
  virtual bool DestroyPbuffer(PBufferHandle pbuffer) = 0;
  // Makes the buffer's colour buffer the image of the texture bound to GL_TEXTURE_2D in the
  // current context, and detaches it again. Neither touches GL state: how the bound image's
  // rows run is BoundImageOrientation's to say, and the caller's to undo.
  virtual bool BindTexImage(PBufferHandle pbuffer, int buffer) = 0;
  virtual bool ReleaseTexImage(PBufferHandle pbuffer, int buffer) = 0;
  // How the rows of the buffer's bound image run in texture coordinates.
  virtual ImageOrientation BoundImageOrientation(PBufferHandle pbuffer) = 0;

  // Null when off-screen buffers can work here, else a sentence saying why not.
  virtual const char* OffscreenUnavailableReason() = 0;

 private:
  ContextFailure failure_;
};

// True when the space-separated extension list names the extension exactly.
bool ListsExtension(const char* list, const char* name);

// The binding's context operations, as the viewer calls them.
RenderContext CreateRenderingContext(ContextLayer& layer, DeviceContext dc,
                                     const PixelFormatRequest& request);
// Makes the context current and checks that it can draw (it names a GL version), then resolves
// the extension entry points. On failure nothing is left current and LastFailure says why.
bool ActivateRenderingContext(ContextLayer& layer, DeviceContext dc, RenderContext rc);
// Leaves no context current.
void DeactivateRenderingContext(ContextLayer& layer);
