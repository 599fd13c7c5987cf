#include "platform/glx_context_layer.h"

#include <X11/Xutil.h>

#include <algorithm>

#include "core/pixel_format.h"
#include "gl/gl_binding.h"
#include "platform/glx_preload.h"
#include "platform/pixel_format_attribs.h"
#include "platform/x11_visual.h"
#include "platform/x_errors.h"

namespace {

constexpr const char* kTextureFromPixmap = "GLX_EXT_texture_from_pixmap";

// X protocol sizes are 16-bit; larger values would be truncated silently.
constexpr int kMaxPixmapSide = 65535;

int Attrib(Display* dpy, GLXFBConfig config, int attribute) {
  int value = 0;
  if (gl::glXGetFBConfigAttrib(dpy, config, attribute, &value) != Success) return 0;
  return value;
}

// Depth of the config's X visual, 0 when it has none.
int VisualDepth(Display* dpy, GLXFBConfig config) {
  XVisualInfo* visual = gl::glXGetVisualFromFBConfig(dpy, config);
  if (visual == nullptr) return 0;
  const int depth = visual->depth;
  XFree(visual);
  return depth;
}

template <typename T, typename Handle>
T* FindHandle(const std::vector<std::unique_ptr<T>>& objects, Handle handle) {
  if (handle == Handle::kNone) return nullptr;
  for (const auto& object : objects) {
    if (reinterpret_cast<std::uintptr_t>(object.get()) == HandleValue(handle)) return object.get();
  }
  return nullptr;
}

template <typename Handle, typename T>
Handle HandleOf(const T* object) {
  return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(object));
}

template <typename T>
void Erase(std::vector<std::unique_ptr<T>>& objects, const T* object) {
  std::erase_if(objects, [object](const auto& p) { return p.get() == object; });
}

// Appends attribute pairs to a None-ended list of fixed room.
template <std::size_t N>
class AttribList {
 public:
  bool Add(int attribute, int value) {
    if (size_ + 2 >= N) return false;
    values_[size_++] = attribute;
    values_[size_++] = value;
    values_[size_] = None;
    return true;
  }
  const int* data() const { return values_; }

 private:
  int values_[N] = {None};
  std::size_t size_ = 0;
};

}  // namespace

GlxContextLayer::GlxContextLayer(Display* dpy, int screen) : dpy_(dpy), screen_(screen) {}

GlxContextLayer::~GlxContextLayer() {
  if (current_rc_ != nullptr) ReleaseCurrent();
  while (!contexts_.empty()) DestroyContext(contexts_.back().get());
  while (!offscreens_.empty()) DestroyOffscreen(offscreens_.back().get());
  while (!surfaces_.empty()) DestroySurface(surfaces_.back().get());
  if (all_configs_ != nullptr) XFree(all_configs_);
  XFlush(dpy_);
}

int GlxContextLayer::ScreenBitsPerPixel() { return DefaultDepth(dpy_, screen_); }

// Window surfaces

DeviceContext GlxContextLayer::GetDC(NativeWindow& window) {
  for (const auto& surface : surfaces_) {
    if (surface->window == &window) {
      ++surface->references;
      return HandleOf<DeviceContext>(surface.get());
    }
  }
  auto surface = std::make_unique<Surface>();
  surface->window = &window;
  surface->references = 1;
  surfaces_.push_back(std::move(surface));
  return HandleOf<DeviceContext>(surfaces_.back().get());
}

void GlxContextLayer::ReleaseDC(NativeWindow& window, DeviceContext dc) {
  Surface* surface = FindSurface(dc);
  if (surface == nullptr || surface->window != &window) return;
  if (--surface->references == 0) DestroySurface(surface);
}

void GlxContextLayer::NoteXFailure(ContextStep step, const char* call,
                                   const xerr::XErrorTrap& trap) {
  char error[320] = {};
  trap.Describe(error, sizeof error);
  NoteFailure(step, "%s failed: %s", call, error);
}

GLXFBConfig GlxContextLayer::ChooseWindowConfig(const PixelFormatRequest& request) {
  if (!ReadConfigList()) {
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(dpy_, "GLX", &opcode, &event, &error)) {
      NoteFailure(ContextStep::kPixelFormat, "the X server has no GLX extension");
    } else {
      // Mesa 25's vendor library holds the driver: one that cannot load leaves no config.
      char driver[320];
      DescribeMissingDriver(dpy_, screen_, driver, sizeof driver);
      NoteFailure(ContextStep::kPixelFormat, "glXGetFBConfigs gave no config for screen %d%s%s",
                  screen_, *driver != '\0' ? ": " : "", driver);
    }
    return nullptr;
  }
  FormatWish wish;
  wish.double_buffer = request.double_buffer;
  wish.level = request.layer;
  wish.color_bits = request.color_bits;
  wish.depth_bits = request.depth_bits;
  wish.stencil_bits = request.stencil_bits;
  wish.accum_bits = request.accum_bits;
  wish.aux_buffers = request.aux_buffers;

  std::vector<FormatDescription> formats(static_cast<std::size_t>(all_config_count_));
  for (int i = 0; i < all_config_count_; ++i) {
    const GLXFBConfig c = all_configs_[i];
    FormatDescription& f = formats[static_cast<std::size_t>(i)];
    f.rgba = (Attrib(dpy_, c, GLX_RENDER_TYPE) & GLX_RGBA_BIT) != 0;
    f.draw_to_window = (Attrib(dpy_, c, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) != 0 &&
                       Attrib(dpy_, c, GLX_X_RENDERABLE) == True;
    f.double_buffer = Attrib(dpy_, c, GLX_DOUBLEBUFFER) == True;
    f.stereo = Attrib(dpy_, c, GLX_STEREO) == True;
    f.level = Attrib(dpy_, c, GLX_LEVEL);
    f.color_bits = Attrib(dpy_, c, GLX_RED_SIZE) + Attrib(dpy_, c, GLX_GREEN_SIZE) +
                   Attrib(dpy_, c, GLX_BLUE_SIZE) + Attrib(dpy_, c, GLX_ALPHA_SIZE);
    f.depth_bits = Attrib(dpy_, c, GLX_DEPTH_SIZE);
    f.stencil_bits = Attrib(dpy_, c, GLX_STENCIL_SIZE);
    f.accum_bits = Attrib(dpy_, c, GLX_ACCUM_RED_SIZE) + Attrib(dpy_, c, GLX_ACCUM_GREEN_SIZE) +
                   Attrib(dpy_, c, GLX_ACCUM_BLUE_SIZE) + Attrib(dpy_, c, GLX_ACCUM_ALPHA_SIZE);
    f.aux_buffers = Attrib(dpy_, c, GLX_AUX_BUFFERS);
    f.samples = Attrib(dpy_, c, GLX_SAMPLES);
    if (f.rgba && f.draw_to_window) {
      f.visual_depth = VisualDepth(dpy_, c);
      f.draw_to_window = f.visual_depth != 0;  // no window can be made without a visual
    }
  }
  // The window shows the screen's own colours where it can: a visual of the default depth (a
  // 32-bit ARGB visual would let a compositor show the desktop through where alpha is 0). A
  // screen of 8 or 15 bits has no config of its depth, and a window of any visual's depth,
  // with a colormap of its own, is closer than no window at all.
  wish.visual_depth = DefaultDepth(dpy_, screen_);
  int chosen = ChooseClosestFormat(wish, formats.data(), formats.size());
  if (chosen < 0) {
    wish.visual_depth = 0;  // any
    chosen = ChooseClosestFormat(wish, formats.data(), formats.size());
  }
  if (chosen < 0) {
    const auto windows = std::count_if(formats.begin(), formats.end(),
                                       [](const auto& f) { return f.rgba && f.draw_to_window; });
    NoteFailure(ContextStep::kPixelFormat,
                "no GLX config for a %s-buffered RGBA window on plane %d: %ld of the screen's "
                "%d configs draw RGBA to a window with a visual (screen depth %d)",
                request.double_buffer ? "double" : "single", request.layer,
                static_cast<long>(windows), all_config_count_, DefaultDepth(dpy_, screen_));
    return nullptr;
  }
  return all_configs_[chosen];
}

bool GlxContextLayer::SetWindowConfig(Surface& surface, const PixelFormatRequest& request) {
  const GLXFBConfig config = ChooseWindowConfig(request);
  if (config == nullptr) return false;
  XVisualInfo* visual = gl::glXGetVisualFromFBConfig(dpy_, config);
  if (visual == nullptr) {
    NoteFailure(ContextStep::kWindow, "glXGetVisualFromFBConfig gave no visual for config 0x%x",
                Attrib(dpy_, config, GLX_FBCONFIG_ID));
    return false;
  }
  const VisualID visual_id = visual->visualid;

  xerr::XErrorTrap trap(dpy_);
  const Colormap colormap =
      XCreateColormap(dpy_, RootWindow(dpy_, screen_), visual->visual, AllocNone);
  // Each step's errors apart, so that the reason names the request that failed; a round trip
  // or two, once.
  if (trap.Failed()) {
    XFree(visual);
    NoteXFailure(ContextStep::kWindow, "XCreateColormap", trap);
    return false;
  }
  const NativeVisual native{visual, colormap};
  const unsigned long window = surface.window->Realize(&native);
  XFree(visual);
  GLXWindow glx_window = 0;
  if (window == 0 || trap.Failed()) {
    if (trap.Failed()) {
      NoteXFailure(ContextStep::kWindow, "XCreateWindow", trap);
    } else {
      NoteFailure(ContextStep::kWindow, "no X window could be made with visual 0x%lx",
                  static_cast<unsigned long>(visual_id));
    }
  } else {
    glx_window = gl::glXCreateWindow(dpy_, config, window, nullptr);
    if (trap.Failed()) {
      NoteXFailure(ContextStep::kWindow, "glXCreateWindow", trap);
    } else if (glx_window == 0) {
      NoteFailure(ContextStep::kWindow, "glXCreateWindow gave no GLX window");
    }
  }
  if (glx_window == 0 || trap.ErrorCode() != 0) {
    if (glx_window != 0) gl::glXDestroyWindow(dpy_, glx_window);
    XFreeColormap(dpy_, colormap);
    return false;
  }
  surface.config = config;
  surface.colormap = colormap;
  surface.glx_window = glx_window;
  return true;
}

// Contexts

GLXContext GlxContextLayer::CreateGlxContext(GLXFBConfig config, GLXContext share) {
  xerr::XErrorTrap trap(dpy_);
  GLXContext glx = gl::glXCreateNewContext(dpy_, config, GLX_RGBA_TYPE, share, True);
  if (trap.Failed()) {
    // Mesa 22 falls back to indirect GL when its driver file cannot load, and a server without
    // indirect GL refuses the context: the refusal is said with the driver's failure.
    char driver[320];
    DescribeMissingDriver(dpy_, screen_, driver, sizeof driver);
    char error[320] = {};
    trap.Describe(error, sizeof error);
    NoteFailure(ContextStep::kCreateContext, "glXCreateNewContext failed: %s%s%s", error,
                *driver != '\0' ? "; " : "", driver);
    if (glx != nullptr) gl::glXDestroyContext(dpy_, glx);
    return nullptr;
  }
  if (glx == nullptr) {
    NoteFailure(ContextStep::kCreateContext, "glXCreateNewContext gave no context for config 0x%x",
                Attrib(dpy_, config, GLX_FBCONFIG_ID));
  }
  return glx;
}

RenderContext GlxContextLayer::NewContext(GLXFBConfig config) {
  auto context = std::make_unique<Context>();
  context->config = config;
  contexts_.push_back(std::move(context));
  return HandleOf<RenderContext>(contexts_.back().get());
}

RenderContext GlxContextLayer::CreateContext(DeviceContext dc, const PixelFormatRequest& request) {
  Surface* surface = FindSurface(dc);
  if (surface == nullptr) return RenderContext::kNone;
  if (surface->window != nullptr && surface->config == nullptr &&
      !SetWindowConfig(*surface, request)) {
    return RenderContext::kNone;
  }
  return CreateContext(dc);
}

RenderContext GlxContextLayer::CreateContext(DeviceContext dc) {
  Surface* surface = FindSurface(dc);
  if (surface == nullptr) return RenderContext::kNone;
  const GLXFBConfig config = surface->pixmap != nullptr ? surface->pixmap->config : surface->config;
  if (config == nullptr) return RenderContext::kNone;
  return NewContext(config);
}

bool GlxContextLayer::DestroyNoticeWaits(Window window) {
  struct Search {
    Window window;
    bool found;
  } search{window, false};
  // XCheckIfEvent flushes, reads what has come without blocking and looks through the queue;
  // a predicate that never matches takes nothing off it.
  const auto look = [](Display*, XEvent* event, XPointer arg) -> Bool {
    auto* s = reinterpret_cast<Search*>(arg);
    if (event->type == DestroyNotify && event->xdestroywindow.window == s->window) s->found = true;
    return False;
  };
  XEvent unused;
  XCheckIfEvent(dpy_, &unused, look, reinterpret_cast<XPointer>(&search));
  return search.found;
}

bool GlxContextLayer::MakeCurrent(DeviceContext dc, RenderContext rc) {
  if (rc == RenderContext::kNone) {
    ReleaseCurrent();
    return true;
  }
  Context* context = FindContext(rc);
  Surface* surface = FindSurface(dc);
  if (context == nullptr || surface == nullptr) return false;
  const GLXDrawable drawable =
      surface->pixmap != nullptr ? surface->pixmap->glx_pixmap : surface->glx_window;
  if (drawable == 0) return false;
  // Mesa 25's software driver crashes drawing into a window another client has destroyed
  // (the size it reads back for the gone window is garbage). The frame in flight is left
  // undrawn; the toolkit ends the form on the notice, which stays in the queue for it.
  const auto window_gone = [&] {
    return surface->pixmap == nullptr && surface->window != nullptr &&
           DestroyNoticeWaits(static_cast<Window>(surface->window->NativeId()));
  };
  if (window_gone()) {
    ReleaseCurrent();
    return false;
  }
  if (!Materialize(*context)) {
    ReleaseCurrent();
    return false;
  }

  bool made = false;
  if (drawable == context->last_drawable) {
    // A pairing that worked before: no round trip in the frame loop.
    made = gl::glXMakeContextCurrent(dpy_, drawable, drawable, context->glx);
  } else {
    xerr::XErrorTrap trap(dpy_);
    made = gl::glXMakeContextCurrent(dpy_, drawable, drawable, context->glx);
    if (trap.Failed()) {
      NoteXFailure(ContextStep::kMakeCurrent, "glXMakeContextCurrent", trap);
      made = false;
    } else if (!made) {
      NoteFailure(ContextStep::kMakeCurrent, "glXMakeContextCurrent returned False");
    }
  }
  // The make-current read the window's size back: a destruction the server made before that
  // has its notice read by now, and the context must draw nothing into the size it got.
  if (!made || window_gone()) {
    // As on failure elsewhere: the thread is left without a context, not with a stale one.
    ReleaseCurrent();
    return false;
  }
  context->last_drawable = drawable;
  current_dc_ = surface;
  current_rc_ = context;
  return true;
}

void GlxContextLayer::ReleaseCurrent() {
  gl::glXMakeContextCurrent(dpy_, None, None, nullptr);
  current_dc_ = nullptr;
  current_rc_ = nullptr;
}

bool GlxContextLayer::DeleteContext(RenderContext rc) {
  Context* context = FindContext(rc);
  if (context == nullptr) return false;
  DestroyContext(context);
  return true;
}

void GlxContextLayer::DestroyContext(Context* context) {
  // GLX would keep a current context alive until released; a deleted one must not stay current.
  if (context == current_rc_) ReleaseCurrent();
  // Lists shared with this context outlive it in the contexts that joined them.
  for (const auto& other : contexts_) {
    if (other->share != context) continue;
    if (context->glx != nullptr) {
      Materialize(*other);
    } else {
      other->share = context->share;
    }
  }
  if (context->glx != nullptr) gl::glXDestroyContext(dpy_, context->glx);
  Erase(contexts_, context);
}

bool GlxContextLayer::Materialize(Context& context) {
  if (context.glx != nullptr) return true;
  GLXContext share = nullptr;
  if (context.share != nullptr) {
    if (!Materialize(*context.share)) return false;
    share = context.share->glx;
  }
  context.glx = CreateGlxContext(context.config, share);
  context.share = nullptr;
  return context.glx != nullptr;
}

bool GlxContextLayer::ShareLists(RenderContext first, RenderContext second) {
  Context* source = FindContext(first);
  Context* target = FindContext(second);
  if (source == nullptr || target == nullptr || source == target) return false;
  // GLX joins display-list spaces only when a context is created, so the target's GLX context
  // is made later, on its first make-current, sharing with the source's.
  if (target->glx != nullptr || target->share != nullptr) return false;
  for (const Context* c = source; c != nullptr; c = c->share) {
    if (c == target) return false;
  }
  target->share = source;
  return true;
}

bool GlxContextLayer::SwapBuffers(DeviceContext dc) {
  Surface* surface = FindSurface(dc);
  if (surface == nullptr) return false;
  if (surface->pixmap != nullptr) return true;  // single-buffered: nothing to swap
  if (surface->glx_window == 0) return false;
  // As in MakeCurrent: the swap reads the window's size back first.
  if (surface->window != nullptr &&
      DestroyNoticeWaits(static_cast<Window>(surface->window->NativeId())))
    return false;
  gl::glXSwapBuffers(dpy_, surface->glx_window);
  return true;
}

void GlxContextLayer::ResolveExtensions() {
  extensions_read_ = true;
  texture_from_pixmap_ =
      ListsExtension(gl::glXQueryExtensionsString(dpy_, screen_), kTextureFromPixmap);
  if (texture_from_pixmap_) {
    gl::glXBindTexImageEXT =
        reinterpret_cast<gl::BindTexImageFn>(gl::GetProcAddress("glXBindTexImageEXT"));
    gl::glXReleaseTexImageEXT =
        reinterpret_cast<gl::ReleaseTexImageFn>(gl::GetProcAddress("glXReleaseTexImageEXT"));
    texture_from_pixmap_ =
        gl::glXBindTexImageEXT != nullptr && gl::glXReleaseTexImageEXT != nullptr;
  } else {
    gl::glXBindTexImageEXT = nullptr;
    gl::glXReleaseTexImageEXT = nullptr;
  }
}

bool GlxContextLayer::OffscreenAvailable() {
  if (!extensions_read_) ResolveExtensions();
  return texture_from_pixmap_;
}

const char* GlxContextLayer::OffscreenUnavailableReason() {
  return OffscreenAvailable() ? nullptr : "GLX_EXT_texture_from_pixmap is not available";
}

// Off-screen pixmaps

DeviceContext GlxContextLayer::GetCurrentDC() { return HandleOf<DeviceContext>(current_dc_); }

bool GlxContextLayer::ReadConfigList() {
  if (all_configs_ == nullptr)
    all_configs_ = gl::glXGetFBConfigs(dpy_, screen_, &all_config_count_);
  return all_configs_ != nullptr;
}

GLXFBConfig GlxContextLayer::ConfigForFormat(int format) {
  if (format < 1 || !ReadConfigList() || format > all_config_count_) return nullptr;
  return all_configs_[format - 1];
}

int GlxContextLayer::FormatForConfig(GLXFBConfig config) {
  if (!ReadConfigList()) return 0;
  const int id = Attrib(dpy_, config, GLX_FBCONFIG_ID);
  for (int i = 0; i < all_config_count_; ++i) {
    if (Attrib(dpy_, all_configs_[i], GLX_FBCONFIG_ID) == id) return i + 1;
  }
  return 0;
}

bool GlxContextLayer::ChoosePixelFormat(DeviceContext dc, const int* int_attribs,
                                        const float* float_attribs, unsigned max_formats,
                                        int* formats, unsigned* count) {
  if (FindSurface(dc) == nullptr || int_attribs == nullptr || count == nullptr) return false;
  if (max_formats > 0 && formats == nullptr) return false;
  *count = 0;
  if (!OffscreenAvailable()) return false;

  // Off-screen buffers are pixmaps bound as RGBA textures, so that much is always asked.
  AttribList<32> glx;
  glx.Add(GLX_X_RENDERABLE, True);
  glx.Add(GLX_DRAWABLE_TYPE, GLX_PIXMAP_BIT);
  glx.Add(GLX_RENDER_TYPE, GLX_RGBA_BIT);
  glx.Add(GLX_BIND_TO_TEXTURE_RGBA_EXT, True);
  int color_bits = 0;
  for (const int* pair = int_attribs; pair[0] != 0; pair += 2) {
    const int value = pair[1];
    bool added = true;
    switch (pair[0]) {
      case pfa::kSupportOpenGL:
      case pfa::kDrawToPbuffer:
        // Every config here supports GL and the pixmap bit is asked above; nothing matches
        // the opposite.
        if (value == 0) return false;
        break;
      case pfa::kColorBits:
        color_bits = value;  // red + green + blue, without alpha: checked below
        break;
      case pfa::kAlphaBits:
        added = glx.Add(GLX_ALPHA_SIZE, value);
        break;
      case pfa::kDepthBits:
        added = glx.Add(GLX_DEPTH_SIZE, value);
        break;
      case pfa::kDoubleBuffer:
        added = glx.Add(GLX_DOUBLEBUFFER, value != 0 ? True : False);
        break;
      default:
        return false;
    }
    if (!added) return false;
  }
  // No floating-point attribute has a meaning here.
  if (float_attribs != nullptr && float_attribs[0] != 0.0f) return false;

  int n = 0;
  GLXFBConfig* configs = gl::glXChooseFBConfig(dpy_, screen_, glx.data(), &n);
  // As wglChoosePixelFormatARB: a request that matches nothing succeeds with a count of 0.
  if (configs == nullptr) return true;

  // Depth-32 visuals first: an RGBA pixmap on a depth-24 visual fails every flush with BadMatch.
  unsigned written = 0;
  for (const bool want_depth_32 : {true, false}) {
    for (int i = 0; i < n && written < max_formats; ++i) {
      const GLXFBConfig c = configs[i];
      const int depth = VisualDepth(dpy_, c);
      if (depth == 0 || (depth == 32) != want_depth_32) continue;
      const int rgb = Attrib(dpy_, c, GLX_RED_SIZE) + Attrib(dpy_, c, GLX_GREEN_SIZE) +
                      Attrib(dpy_, c, GLX_BLUE_SIZE);
      if (rgb < color_bits) continue;
      const int format = FormatForConfig(c);
      if (format != 0) formats[written++] = format;
    }
  }
  XFree(configs);
  *count = written;
  return true;
}

PBufferHandle GlxContextLayer::CreatePbuffer(DeviceContext dc, int format, int width, int height,
                                             const int* attribs) {
  if (FindSurface(dc) == nullptr) return PBufferHandle::kNone;
  if (width <= 0 || height <= 0 || width > kMaxPixmapSide || height > kMaxPixmapSide)
    return PBufferHandle::kNone;
  if (!OffscreenAvailable()) return PBufferHandle::kNone;
  const GLXFBConfig config = ConfigForFormat(format);
  if (config == nullptr) return PBufferHandle::kNone;

  AttribList<8> glx;
  for (const int* pair = attribs; pair != nullptr && pair[0] != 0; pair += 2) {
    bool added = false;
    if (pair[0] == pfa::kTextureFormat && pair[1] == pfa::kTextureRGBA) {
      added = glx.Add(GLX_TEXTURE_FORMAT_EXT, GLX_TEXTURE_FORMAT_RGBA_EXT);
    } else if (pair[0] == pfa::kTextureTarget && pair[1] == pfa::kTexture2D) {
      added = glx.Add(GLX_TEXTURE_TARGET_EXT, GLX_TEXTURE_2D_EXT);
    }
    if (!added) return PBufferHandle::kNone;
  }
  const int depth = VisualDepth(dpy_, config);
  if (depth == 0) return PBufferHandle::kNone;

  xerr::XErrorTrap trap(dpy_);
  const ::Pixmap x_pixmap =
      XCreatePixmap(dpy_, RootWindow(dpy_, screen_), static_cast<unsigned>(width),
                    static_cast<unsigned>(height), static_cast<unsigned>(depth));
  // GLX must not see a pixmap the server refused.
  if (trap.Failed()) return PBufferHandle::kNone;
  const GLXPixmap glx_pixmap = gl::glXCreatePixmap(dpy_, config, x_pixmap, glx.data());
  if (trap.Failed() || glx_pixmap == 0) {
    if (glx_pixmap != 0) gl::glXDestroyPixmap(dpy_, glx_pixmap);
    XFreePixmap(dpy_, x_pixmap);
    return PBufferHandle::kNone;
  }

  auto offscreen = std::make_unique<Offscreen>();
  offscreen->x_pixmap = x_pixmap;
  offscreen->glx_pixmap = glx_pixmap;
  offscreen->config = config;
  int y_inverted = GLX_DONT_CARE;
  gl::glXGetFBConfigAttrib(dpy_, config, GLX_Y_INVERTED_EXT, &y_inverted);
  offscreen->flip = y_inverted != False;
  offscreens_.push_back(std::move(offscreen));
  return HandleOf<PBufferHandle>(offscreens_.back().get());
}

bool GlxContextLayer::QueryPbuffer(PBufferHandle pbuffer, int attribute, int* value) {
  Offscreen* offscreen = FindOffscreen(pbuffer);
  if (offscreen == nullptr || value == nullptr) return false;
  int glx_attribute = 0;
  if (attribute == pfa::kPbufferWidth) {
    glx_attribute = GLX_WIDTH;
  } else if (attribute == pfa::kPbufferHeight) {
    glx_attribute = GLX_HEIGHT;
  } else {
    return false;
  }
  unsigned size = 0;
  gl::glXQueryDrawable(dpy_, offscreen->glx_pixmap, glx_attribute, &size);
  *value = static_cast<int>(size);
  return true;
}

DeviceContext GlxContextLayer::GetPbufferDC(PBufferHandle pbuffer) {
  Offscreen* offscreen = FindOffscreen(pbuffer);
  if (offscreen == nullptr) return DeviceContext::kNone;
  if (offscreen->dc == nullptr) {
    auto surface = std::make_unique<Surface>();
    surface->pixmap = offscreen;
    offscreen->dc = surface.get();
    surfaces_.push_back(std::move(surface));
  }
  return HandleOf<DeviceContext>(offscreen->dc);
}

int GlxContextLayer::ReleasePbufferDC(PBufferHandle pbuffer, DeviceContext dc) {
  Offscreen* offscreen = FindOffscreen(pbuffer);
  Surface* surface = FindSurface(dc);
  if (offscreen == nullptr || surface == nullptr || surface->pixmap != offscreen) return 0;
  DestroySurface(surface);
  return 1;
}

bool GlxContextLayer::DestroyPbuffer(PBufferHandle pbuffer) {
  Offscreen* offscreen = FindOffscreen(pbuffer);
  if (offscreen == nullptr) return false;
  DestroyOffscreen(offscreen);
  return true;
}

void GlxContextLayer::DestroyOffscreen(Offscreen* offscreen) {
  if (offscreen->dc != nullptr) DestroySurface(offscreen->dc);
  if (offscreen->bound && texture_from_pixmap_) {
    gl::glXReleaseTexImageEXT(dpy_, offscreen->glx_pixmap, GLX_FRONT_LEFT_EXT);
  }
  gl::glXDestroyPixmap(dpy_, offscreen->glx_pixmap);
  XFreePixmap(dpy_, offscreen->x_pixmap);
  Erase(offscreens_, offscreen);
}

bool GlxContextLayer::BindTexImage(PBufferHandle pbuffer, int buffer) {
  Offscreen* offscreen = FindOffscreen(pbuffer);
  if (offscreen == nullptr || buffer != pfa::kFrontLeft || !texture_from_pixmap_) return false;
  // Mesa binds into the current context, and crashes without one (a make-current that failed).
  if (current_rc_ == nullptr) return false;
  gl::glXBindTexImageEXT(dpy_, offscreen->glx_pixmap, GLX_FRONT_LEFT_EXT, nullptr);
  offscreen->bound = true;
  return true;
}

bool GlxContextLayer::ReleaseTexImage(PBufferHandle pbuffer, int buffer) {
  Offscreen* offscreen = FindOffscreen(pbuffer);
  if (offscreen == nullptr || buffer != pfa::kFrontLeft || !texture_from_pixmap_) return false;
  if (current_rc_ == nullptr || !offscreen->bound) return false;
  gl::glXReleaseTexImageEXT(dpy_, offscreen->glx_pixmap, GLX_FRONT_LEFT_EXT);
  offscreen->bound = false;
  return true;
}

ImageOrientation GlxContextLayer::BoundImageOrientation(PBufferHandle pbuffer) {
  const Offscreen* offscreen = FindOffscreen(pbuffer);
  return offscreen != nullptr && offscreen->flip ? ImageOrientation::kTopDown
                                                 : ImageOrientation::kBottomUp;
}

// Bookkeeping

GlxContextLayer::Surface* GlxContextLayer::FindSurface(DeviceContext dc) const {
  return FindHandle(surfaces_, dc);
}

GlxContextLayer::Context* GlxContextLayer::FindContext(RenderContext rc) const {
  return FindHandle(contexts_, rc);
}

GlxContextLayer::Offscreen* GlxContextLayer::FindOffscreen(PBufferHandle pbuffer) const {
  return FindHandle(offscreens_, pbuffer);
}

void GlxContextLayer::DestroySurface(Surface* surface) {
  // Its drawable is about to go; a context must not stay current on it.
  if (surface == current_dc_) ReleaseCurrent();
  if (surface->glx_window != 0) gl::glXDestroyWindow(dpy_, surface->glx_window);
  if (surface->colormap != 0) XFreeColormap(dpy_, surface->colormap);
  if (surface->pixmap != nullptr) surface->pixmap->dc = nullptr;
  Erase(surfaces_, surface);
}
