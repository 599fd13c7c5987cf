/*
 * Turns the context layer's integer handles into Win32 ones, makes the matching GDI or WGL call
 * and turns the result back, with null as 0. The usual path is GetDC, CreateContext, MakeCurrent,
 * then ResolveExtensions, which fills the gl:: entry points and sets the three flags that the
 * off-screen calls test first. Failures in getting a window DC, creating a context or making one
 * current are noted with their step; the other calls just return null, false or 0.
 */
#include "platform/wgl_context_layer.h"

#include <string_view>

#include "base/win32_error.h"
#include "gl/gl_binding.h"
#include "gl/wgl_api.h"

namespace {

constexpr const char* kExtensionsStringExtension = "WGL_ARB_extensions_string";
constexpr const char* kPixelFormatExtension = "WGL_ARB_pixel_format";
constexpr const char* kPbufferExtension = "WGL_ARB_pbuffer";
constexpr const char* kRenderTextureExtension = "WGL_ARB_render_texture";

HDC ToHDC(DeviceContext dc) { return reinterpret_cast<HDC>(static_cast<std::uintptr_t>(dc)); }
HGLRC ToHGLRC(RenderContext rc) { return reinterpret_cast<HGLRC>(static_cast<std::uintptr_t>(rc)); }
HPBUFFERARB ToHPBUFFER(PBufferHandle pbuffer) {
  return reinterpret_cast<HPBUFFERARB>(static_cast<std::uintptr_t>(pbuffer));
}
HWND ToHWND(std::uintptr_t window) { return reinterpret_cast<HWND>(window); }

template <typename Handle, typename Native>
Handle From(Native native) {
  return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(native));
}

// The cast takes its type from the slot, so each pointer gets the signature it was declared with.
template <typename Fn>
void Lookup(const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(gl::GetProcAddress(name));
}

}  // namespace

// Call this straight after the failing call: another Win32 call in between could replace the value
// GetLastError returns.
void WglContextLayer::NoteWin32Failure(ContextStep step, const char* call) {
  char error[448];
  DescribeWin32Error(GetLastError(), error, sizeof error);
  NoteFailure(step, "%s failed: %s", call, error);
}

int WglContextLayer::ScreenBitsPerPixel() {
  // A null window means the whole screen. The leading :: is needed here and below because the
  // class's own methods of the same names hide the Win32 functions.
  HDC screen = ::GetDC(nullptr);
  const int bits = GetDeviceCaps(screen, BITSPIXEL);
  ::ReleaseDC(nullptr, screen);
  return bits;
}

DeviceContext WglContextLayer::GetDC(NativeWindow& window) {
  // WGL has no visual to pass: the pixel format is set on the DC later, in CreateContext.
  const HWND hwnd = ToHWND(window.Realize(nullptr));
  if (hwnd == nullptr) {
    NoteWin32Failure(ContextStep::kWindow, "CreateWindowExW");
    return From<DeviceContext>(nullptr);
  }
  const HDC dc = ::GetDC(hwnd);
  if (dc == nullptr) NoteWin32Failure(ContextStep::kWindow, "GetDC");
  return From<DeviceContext>(dc);
}

void WglContextLayer::ReleaseDC(NativeWindow& window, DeviceContext dc) {
  // NativeId is used below, not Realize, so that releasing cannot create a window.
  if (ToHDC(dc) == nullptr) return;
  ::ReleaseDC(ToHWND(window.NativeId()), ToHDC(dc));
}

RenderContext WglContextLayer::CreateContext(DeviceContext dc, const PixelFormatRequest& request) {
  const HDC hdc = ToHDC(dc);
  // Nothing is noted for a null DC, since GetDC has already noted its own failure.
  if (hdc == nullptr) return From<RenderContext>(nullptr);
  // Overlay and underlay planes would need wglCreateLayerContext; only the main plane is asked.
  if (request.layer != 0) {
    NoteFailure(ContextStep::kPixelFormat, "plane %d asked for: only the main plane is offered",
                request.layer);
    return From<RenderContext>(nullptr);
  }
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags =
      PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (request.double_buffer ? PFD_DOUBLEBUFFER : 0);
  pfd.iPixelType = PFD_TYPE_RGBA;
  // These descriptor fields are single bytes, so the requested sizes must lie in 0 to 255.
  pfd.cColorBits = static_cast<BYTE>(request.color_bits);
  pfd.cDepthBits = static_cast<BYTE>(request.depth_bits);
  pfd.cStencilBits = static_cast<BYTE>(request.stencil_bits);
  pfd.cAccumBits = static_cast<BYTE>(request.accum_bits);
  pfd.cAuxBuffers = static_cast<BYTE>(request.aux_buffers);
  pfd.iLayerType = PFD_MAIN_PLANE;
  // This gives the closest format, not an exact match: the context may have other depths or
  // buffers than the request named.
  const int format = ::ChoosePixelFormat(hdc, &pfd);
  if (format == 0) {
    NoteWin32Failure(ContextStep::kPixelFormat, "ChoosePixelFormat");
    return From<RenderContext>(nullptr);
  }
  // Windows lets a window's pixel format be set only once. On a new window GetPixelFormat gives 0,
  // so a chosen format 7 is set; on a second call it gives 7 and the step is skipped. A window
  // already holding a different format fails in SetPixelFormat.
  if (GetPixelFormat(hdc) != format) {
    PIXELFORMATDESCRIPTOR chosen{};
    DescribePixelFormat(hdc, format, sizeof chosen, &chosen);
    if (!SetPixelFormat(hdc, format, &chosen)) {
      NoteWin32Failure(ContextStep::kWindow, "SetPixelFormat");
      return From<RenderContext>(nullptr);
    }
  }
  return CreateContext(dc);
}

// The DC must already have a pixel format, as after the overload above.
RenderContext WglContextLayer::CreateContext(DeviceContext dc) {
  if (ToHDC(dc) == nullptr) return From<RenderContext>(nullptr);
  const HGLRC rc = gl::wglCreateContext(ToHDC(dc));
  if (rc == nullptr) NoteWin32Failure(ContextStep::kCreateContext, "wglCreateContext");
  return From<RenderContext>(rc);
}

bool WglContextLayer::MakeCurrent(DeviceContext dc, RenderContext rc) {
  // A null context releases the current one, whatever dc is, and a failure of that is returned but
  // not noted.
  if (ToHGLRC(rc) == nullptr) return gl::wglMakeCurrent(nullptr, nullptr) != FALSE;
  if (gl::wglMakeCurrent(ToHDC(dc), ToHGLRC(rc)) != FALSE) return true;
  NoteWin32Failure(ContextStep::kMakeCurrent, "wglMakeCurrent");
  return false;
}

bool WglContextLayer::DeleteContext(RenderContext rc) {
  if (ToHGLRC(rc) == nullptr) return false;
  return gl::wglDeleteContext(ToHGLRC(rc)) != FALSE;
}

// The second context comes to use the first one's lists, so the order of the arguments matters;
// share before the second has objects of its own.
bool WglContextLayer::ShareLists(RenderContext first, RenderContext second) {
  if (ToHGLRC(first) == nullptr || ToHGLRC(second) == nullptr) return false;
  return gl::wglShareLists(ToHGLRC(first), ToHGLRC(second)) != FALSE;
}

bool WglContextLayer::SwapBuffers(DeviceContext dc) {
  if (ToHDC(dc) == nullptr) return false;
  return ::SwapBuffers(ToHDC(dc)) != FALSE;
}

// Needs a current context, because WGL looks up entry points and the extension list through it.
// Each call starts afresh, so results from an earlier context are dropped.
void WglContextLayer::ResolveExtensions() {
  extensions_read_ = true;
  bool extensions_string = true;
  // The flags start true and are only cleared below: one entry point left null is enough. If the
  // list lacks WGL_ARB_pbuffer, its slots stay null, pbuffer_ becomes false and CreatePbuffer
  // returns null without calling WGL.
  pixel_format_ = pbuffer_ = render_texture_ = true;
  // Returns a reference so that the macro can clear the flag. The string extension has no member
  // and falls through to the local.
  const auto available = [&](std::string_view extension) -> bool& {
    if (extension == kPixelFormatExtension) return pixel_format_;
    if (extension == kPbufferExtension) return pbuffer_;
    if (extension == kRenderTextureExtension) return render_texture_;
    return extensions_string;
  };
  // The list's own extension is known by its entry point, the one WGL offers that way; the
  // list is read once that is fetched.
  const char* list = nullptr;
  // Set even when the read gives nothing, so there is one attempt per pass. The entry for
  // wglGetExtensionsStringARB must therefore come before those of the other extensions: read while
  // that pointer is null, the list stays null for the rest.
  bool list_read = false;
  const auto listed = [&](std::string_view extension) {
    if (extension == kExtensionsStringExtension) return true;
    if (!list_read) {
      list_read = true;
      const HDC current = gl::wglGetCurrentDC();
      if (gl::wglGetExtensionsStringARB != nullptr && current != nullptr)
        list = gl::wglGetExtensionsStringARB(current);
    }
    // data() is null-terminated here because the macro passes string literals.
    return ListsExtension(list, extension.data());
  };
  // An entry point is fetched only when its extension is listed, and an extension counts only
  // with all of its entry points.
#define LORVANE_WGL_EXTENSION(extension, name)     \
  gl::name = nullptr;                              \
  if (listed(#extension)) Lookup(#name, gl::name); \
  if (gl::name == nullptr) available(#extension) = false;
#include "gl/wgl_extension_entries.inc"
#undef LORVANE_WGL_EXTENSION
}

const char* WglContextLayer::OffscreenUnavailableReason() {
  // Tested first because the flags are also false before the first ResolveExtensions, which would
  // otherwise read as a missing extension.
  if (!extensions_read_) return "no GL context has been made current yet";
  if (!pixel_format_) return "WGL_ARB_pixel_format is not available";
  if (!pbuffer_) return "WGL_ARB_pbuffer is not available";
  if (!render_texture_) return "WGL_ARB_render_texture is not available";
  return nullptr;
}

// Off-screen buffers

DeviceContext WglContextLayer::GetCurrentDC() {
  // The pointer is tested so that this can be asked before the GL library is loaded.
  if (gl::wglGetCurrentDC == nullptr) return From<DeviceContext>(nullptr);
  return From<DeviceContext>(gl::wglGetCurrentDC());
}

bool WglContextLayer::ChoosePixelFormat(DeviceContext dc, const int* int_attribs,
                                        const float* float_attribs, unsigned max_formats,
                                        int* formats, unsigned* count) {
  // On this early return *count is left untouched; past it, *count is written even when the call
  // fails. Check both the result and the count before using formats.
  if (!pixel_format_ || ToHDC(dc) == nullptr || count == nullptr) return false;
  UINT found = 0;
  const BOOL chosen = gl::wglChoosePixelFormatARB(ToHDC(dc), int_attribs, float_attribs,
                                                  max_formats, formats, &found);
  *count = found;
  return chosen != FALSE;
}

// The attribute list goes to WGL as it stands, so it must be in WGL's terms and end with a zero.
PBufferHandle WglContextLayer::CreatePbuffer(DeviceContext dc, int format, int width, int height,
                                             const int* attribs) {
  if (!pbuffer_ || ToHDC(dc) == nullptr) return From<PBufferHandle>(nullptr);
  return From<PBufferHandle>(gl::wglCreatePbufferARB(ToHDC(dc), format, width, height, attribs));
}

bool WglContextLayer::QueryPbuffer(PBufferHandle pbuffer, int attribute, int* value) {
  if (!pbuffer_ || ToHPBUFFER(pbuffer) == nullptr) return false;
  return gl::wglQueryPbufferARB(ToHPBUFFER(pbuffer), attribute, value) != FALSE;
}

// Give this DC back through ReleasePbufferDC, not ReleaseDC, and do so before DestroyPbuffer.
DeviceContext WglContextLayer::GetPbufferDC(PBufferHandle pbuffer) {
  if (!pbuffer_ || ToHPBUFFER(pbuffer) == nullptr) return From<DeviceContext>(nullptr);
  return From<DeviceContext>(gl::wglGetPbufferDCARB(ToHPBUFFER(pbuffer)));
}

int WglContextLayer::ReleasePbufferDC(PBufferHandle pbuffer, DeviceContext dc) {
  if (!pbuffer_ || ToHPBUFFER(pbuffer) == nullptr || ToHDC(dc) == nullptr) return 0;
  return gl::wglReleasePbufferDCARB(ToHPBUFFER(pbuffer), ToHDC(dc));
}

bool WglContextLayer::DestroyPbuffer(PBufferHandle pbuffer) {
  if (!pbuffer_ || ToHPBUFFER(pbuffer) == nullptr) return false;
  return gl::wglDestroyPbufferARB(ToHPBUFFER(pbuffer)) != FALSE;
}

// The image goes to the texture bound in the current context. Release it with ReleaseTexImage
// before drawing to the pbuffer again.
bool WglContextLayer::BindTexImage(PBufferHandle pbuffer, int buffer) {
  if (!render_texture_ || ToHPBUFFER(pbuffer) == nullptr) return false;
  return gl::wglBindTexImageARB(ToHPBUFFER(pbuffer), buffer) != FALSE;
}

bool WglContextLayer::ReleaseTexImage(PBufferHandle pbuffer, int buffer) {
  if (!render_texture_ || ToHPBUFFER(pbuffer) == nullptr) return false;
  return gl::wglReleaseTexImageARB(ToHPBUFFER(pbuffer), buffer) != FALSE;
}
