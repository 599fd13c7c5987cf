// The context layer on GLX 1.3: window contexts on X windows made with the chosen config's
// visual, and off-screen buffers as X pixmaps with a GLX pixmap, bound as a texture image
// through GLX_EXT_texture_from_pixmap.
//
// Handles are the addresses of the layer's own objects; a 0 or unknown handle is refused
// without an X request. Off-screen format numbers are 1-based indices into the screen's
// glXGetFBConfigs list. X errors of the requests that can fail are trapped and turn into the
// call's failure result; install xerr::InstallXErrorHandlers as well so that no other X error
// ends the process.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <vector>

#include "gl/glx_api.h"
#include "platform/context_layer.h"

namespace xerr {
class XErrorTrap;
}

class GlxContextLayer : public ContextLayer {
 public:
  // dpy stays open for the layer's life and is not closed by it. gl::LoadLibraries must have
  // succeeded first.
  GlxContextLayer(Display* dpy, int screen);
  // Leaves no context current (when one of its own is) and frees every GLX and X object the
  // layer still holds.
  ~GlxContextLayer() override;
  GlxContextLayer(const GlxContextLayer&) = delete;
  GlxContextLayer& operator=(const GlxContextLayer&) = delete;

  const char* PlatformName() const override { return "GLX"; }
  // The screen's default depth.
  int ScreenBitsPerPixel() override;

  // One DC per window: asking again gives the same handle, and each GetDC wants a ReleaseDC.
  // The last ReleaseDC destroys the GLX window and the colormap made for the window; the X
  // window stays the UI's.
  DeviceContext GetDC(NativeWindow& window) override;
  void ReleaseDC(NativeWindow& window, DeviceContext dc) override;

  // On a window's DC, the first call picks the closest config of the screen's for the request
  // (ChooseClosestFormat, with a visual of the screen's default depth, or of any depth where
  // no config has one of that depth), has the window realized with that config's visual and a
  // new colormap for it (a NativeVisual, x11_visual.h), and makes a GLX window on it. Later
  // calls reuse the config.
  // A rendering context gets its one GLX context on its first MakeCurrent (GLX joins list
  // spaces only at creation), so a refusal by GLX shows there: MakeCurrent fails and leaves no
  // context current.
  RenderContext CreateContext(DeviceContext dc, const PixelFormatRequest& request) override;
  RenderContext CreateContext(DeviceContext dc) override;
  bool MakeCurrent(DeviceContext dc, RenderContext rc) override;
  bool DeleteContext(RenderContext rc) override;
  // Has second's GLX context made in first's list space; false once second has its GLX context
  // (it has been current) or has been given a context to share with already.
  bool ShareLists(RenderContext first, RenderContext second) override;
  bool SwapBuffers(DeviceContext dc) override;
  // Reads glXQueryExtensionsString and resolves gl::glXBindTexImageEXT and
  // gl::glXReleaseTexImageEXT only when GLX_EXT_texture_from_pixmap is listed (null otherwise).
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
  // Fail without the extension.
  bool BindTexImage(PBufferHandle pbuffer, int buffer) override;
  bool ReleaseTexImage(PBufferHandle pbuffer, int buffer) override;
  // Top down, as Mesa binds it, unless the config says GLX_Y_INVERTED_EXT False.
  ImageOrientation BoundImageOrientation(PBufferHandle pbuffer) override;

  // "GLX_EXT_texture_from_pixmap is not available" when it is not, else null.
  const char* OffscreenUnavailableReason() override;

 private:
  struct Offscreen;
  // Whether Xlib has read the DestroyNotify of `window` and it still waits in the queue.
  bool DestroyNoticeWaits(Window window);
  // A device context: a window's surface or an off-screen pixmap's.
  struct Surface {
    NativeWindow* window = nullptr;  // a window's DC
    Offscreen* pixmap = nullptr;     // a pixmap's DC
    int references = 0;              // GetDC calls on the window not yet released
    GLXFBConfig config = nullptr;    // a window's, set by its first CreateContext
    Colormap colormap = 0;
    GLXWindow glx_window = 0;
  };
  struct Context {
    GLXContext glx = nullptr;
    GLXFBConfig config = nullptr;
    Context* share = nullptr;       // whose lists its GLX context joins when it is made
    GLXDrawable last_drawable = 0;  // a new pairing is checked for X errors once
  };
  struct Offscreen {
    ::Pixmap x_pixmap = 0;
    GLXPixmap glx_pixmap = 0;
    GLXFBConfig config = nullptr;
    bool flip = true;  // the bound image's rows run top down
    bool bound = false;
    Surface* dc = nullptr;
  };

  Surface* FindSurface(DeviceContext dc) const;
  Context* FindContext(RenderContext rc) const;
  Offscreen* FindOffscreen(PBufferHandle pbuffer) const;
  bool ReadConfigList();
  GLXFBConfig ConfigForFormat(int format);
  int FormatForConfig(GLXFBConfig config);
  GLXFBConfig ChooseWindowConfig(const PixelFormatRequest& request);
  // "<call> failed: " and the trap's X error.
  void NoteXFailure(ContextStep step, const char* call, const xerr::XErrorTrap& trap);
  bool SetWindowConfig(Surface& surface, const PixelFormatRequest& request);
  // A GLX context for the config, sharing display lists with share unless it is null; null
  // when GLX refuses it.
  GLXContext CreateGlxContext(GLXFBConfig config, GLXContext share);
  RenderContext NewContext(GLXFBConfig config);
  // Makes the context's GLX context on its first use, in the list space of the context it was
  // told to share with (made first when need be); false when GLX refuses.
  bool Materialize(Context& context);
  void DestroySurface(Surface* surface);
  void DestroyContext(Context* context);
  void DestroyOffscreen(Offscreen* offscreen);
  void ReleaseCurrent();
  bool OffscreenAvailable();

  Display* dpy_;
  int screen_;
  GLXFBConfig* all_configs_ = nullptr;  // off-screen format n is all_configs_[n - 1]
  int all_config_count_ = 0;
  bool extensions_read_ = false;
  bool texture_from_pixmap_ = false;
  Surface* current_dc_ = nullptr;
  Context* current_rc_ = nullptr;
  std::vector<std::unique_ptr<Surface>> surfaces_;
  std::vector<std::unique_ptr<Context>> contexts_;
  std::vector<std::unique_ptr<Offscreen>> offscreens_;
};
