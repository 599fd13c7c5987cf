// The WGL layer on Wine's WGL over Mesa: the window's pixel format and context, the extension
// discovery, shared display lists, and a pbuffer drawn in its own context and composed into the
// window through wglBindTexImageARB, checked by pixels.
#include "platform/wgl_context_layer.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/scene.h"
#include "gl/gl_binding.h"
#include "gl/wgl_api.h"
#include "platform/glPBuffer.h"
#include "platform/pixel_format_attribs.h"
#include "support/recording_gl.h"
#include "support/unit_square_view.h"

namespace {

constexpr int kWindowSize = 64;

HDC ToHDC(DeviceContext dc) { return reinterpret_cast<HDC>(HandleValue(dc)); }

// A plain top-level window of the class style the form uses.
class PlainWin32Window : public NativeWindow {
 public:
  PlainWin32Window() {
    static const ATOM window_class = [] {
      WNDCLASSEXW c{};
      c.cbSize = sizeof c;
      c.style = CS_OWNDC;
      c.lpfnWndProc = DefWindowProcW;
      c.hInstance = GetModuleHandleW(nullptr);
      c.lpszClassName = L"LorvaneWglTest";
      return RegisterClassExW(&c);
    }();
    RECT outer{0, 0, kWindowSize, kWindowSize};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    hwnd_ = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(window_class)),
                            L"wgl test", WS_OVERLAPPEDWINDOW, 0, 0, outer.right - outer.left,
                            outer.bottom - outer.top, nullptr, nullptr, GetModuleHandleW(nullptr),
                            nullptr);
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  }
  ~PlainWin32Window() override { DestroyWindow(hwnd_); }
  PlainWin32Window(const PlainWin32Window&) = delete;
  PlainWin32Window& operator=(const PlainWin32Window&) = delete;

  std::uintptr_t Realize(const NativeVisual*) override { return NativeId(); }
  std::uintptr_t NativeId() const override { return reinterpret_cast<std::uintptr_t>(hwnd_); }

 private:
  HWND hwnd_ = nullptr;
};

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

void PrintTo(const Rgb& c, std::ostream* out) {
  *out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The pixel at (x, y) of the current context's draw buffer, row 0 at the bottom. The back
// buffer, before any swap: the front buffer reads zeros under Wine.
Rgb PixelAt(int x, int y) {
  std::array<GLubyte, 4> p{};
  gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  // Within a step or so of the drawn colour: rounded to 0 or 255.
  auto level = [](GLubyte v) { return v > 127 ? 255 : 0; };
  return {level(p[0]), level(p[1]), level(p[2])};
}

// Red above, the colour below, in a size x size target.
void DrawBelowRed(int size, float r, float g, float b) {
  UnitSquareView(size);
  gl::glClearColor(1, 0, 0, 1);
  gl::glClear(GL_COLOR_BUFFER_BIT);
  gl::glColor3f(r, g, b);
  gl::glBegin(GL_QUADS);
  gl::glVertex2f(0, 0);
  gl::glVertex2f(1, 0);
  gl::glVertex2f(1, 0.5f);
  gl::glVertex2f(0, 0.5f);
  gl::glEnd();
}

class WglLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl::LoadLibraries(gl::kGLLibrary, gl::kGLULibrary));
    window_ = std::make_unique<PlainWin32Window>();
    dc_ = layer_.GetDC(*window_);
    ASSERT_NE(dc_, DeviceContext::kNone);
    PixelFormatRequest request;
    request.color_bits = 32;
    rc_ = CreateRenderingContext(layer_, dc_, request);
    ASSERT_NE(rc_, RenderContext::kNone);
    ASSERT_TRUE(ActivateRenderingContext(layer_, dc_, rc_));
  }

  void TearDown() override {
    DeactivateRenderingContext(layer_);
    layer_.DeleteContext(rc_);
    layer_.ReleaseDC(*window_, dc_);
    window_.reset();
  }

  WglContextLayer layer_;
  std::unique_ptr<PlainWin32Window> window_;
  DeviceContext dc_ = DeviceContext::kNone;
  RenderContext rc_ = RenderContext::kNone;
};

// Each failing step of a window's context says which step and why: the WGL call and
// GetLastError's message. A window's pixel format is set once: a window that has another one
// already refuses the request's, and a context of one format is not made current on it.
TEST_F(WglLayer, AFailedWindowContextNamesItsStepAndTheCall) {
  PlainWin32Window other;
  const DeviceContext dc = layer_.GetDC(other);
  ASSERT_NE(dc, DeviceContext::kNone);
  const HDC hdc = ToHDC(dc);
  const int chosen = GetPixelFormat(ToHDC(dc_));
  int different = 0;
  PIXELFORMATDESCRIPTOR pfd{};
  const int count = DescribePixelFormat(hdc, 1, sizeof pfd, &pfd);
  for (int i = 1; i <= count && different == 0; ++i) {
    DescribePixelFormat(hdc, i, sizeof pfd, &pfd);
    const DWORD needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if (i != chosen && (pfd.dwFlags & needed) == needed && pfd.iPixelType == PFD_TYPE_RGBA &&
        pfd.cDepthBits != 24)
      different = i;
  }
  ASSERT_NE(different, 0);
  ASSERT_TRUE(SetPixelFormat(hdc, different, &pfd));

  PixelFormatRequest request;
  request.color_bits = 32;
  EXPECT_EQ(layer_.CreateContext(dc, request), RenderContext::kNone);
  EXPECT_EQ(layer_.LastFailure().step, ContextStep::kWindow);
  EXPECT_EQ(std::string(layer_.LastFailure().reason).rfind("WGL: SetPixelFormat failed", 0), 0u)
      << layer_.LastFailure().reason;

  EXPECT_FALSE(layer_.MakeCurrent(dc, rc_));
  EXPECT_EQ(layer_.LastFailure().step, ContextStep::kMakeCurrent);
  EXPECT_EQ(std::string(layer_.LastFailure().reason).rfind("WGL: wglMakeCurrent failed", 0), 0u)
      << layer_.LastFailure().reason;
  layer_.ReleaseDC(other, dc);
  EXPECT_TRUE(layer_.MakeCurrent(dc_, rc_));
}

// A context that is current but names no GL version cannot draw, on WGL as on GLX.
TEST_F(WglLayer, AContextWithoutAGlVersionIsAFailedContext) {
  DeactivateRenderingContext(layer_);
  {
    RecordingGL recording;  // every GL string empty
    EXPECT_FALSE(ActivateRenderingContext(layer_, dc_, rc_));
  }
  EXPECT_EQ(layer_.LastFailure().step, ContextStep::kNoRendering);
  EXPECT_EQ(std::string(layer_.LastFailure().reason).rfind("WGL: glGetString(GL_VERSION)", 0), 0u);
  EXPECT_EQ(layer_.GetCurrentDC(), DeviceContext::kNone);
  EXPECT_TRUE(ActivateRenderingContext(layer_, dc_, rc_));
}

TEST_F(WglLayer, WindowGetsADoubleBufferedRgbaFormatWithDepthAndACurrentContext) {
  const HDC hdc = ToHDC(dc_);
  const int format = GetPixelFormat(hdc);
  ASSERT_GT(format, 0);
  PIXELFORMATDESCRIPTOR pfd{};
  ASSERT_GT(DescribePixelFormat(hdc, format, sizeof pfd, &pfd), 0);
  const DWORD wanted = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  EXPECT_EQ(pfd.dwFlags & wanted, wanted);
  EXPECT_EQ(pfd.iPixelType, PFD_TYPE_RGBA);
  EXPECT_GE(pfd.cColorBits, 24);
  EXPECT_EQ(pfd.cDepthBits, 24);
  EXPECT_EQ(layer_.GetCurrentDC(), dc_);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(gl::wglGetCurrentContext()), HandleValue(rc_));
  EXPECT_NE(gl::glGetString(GL_VERSION), nullptr);

  // A second context for the same request on the same DC finds the format set and leaves it.
  PixelFormatRequest same;
  same.color_bits = 32;
  const RenderContext second = layer_.CreateContext(dc_, same);
  EXPECT_NE(second, RenderContext::kNone);
  EXPECT_EQ(GetPixelFormat(hdc), format);
  EXPECT_TRUE(layer_.DeleteContext(second));

  // What the layer refuses without reaching WGL.
  PixelFormatRequest overlay;
  overlay.layer = 1;
  EXPECT_EQ(layer_.CreateContext(dc_, overlay), RenderContext::kNone);
  EXPECT_FALSE(layer_.DeleteContext(RenderContext::kNone));
  EXPECT_FALSE(layer_.SwapBuffers(DeviceContext::kNone));
}

TEST_F(WglLayer, ExtensionsAreFoundAfterActivationAndUsedOnlyThen) {
  EXPECT_TRUE(layer_.HasPixelFormat());
  EXPECT_TRUE(layer_.HasPbuffer());
  EXPECT_TRUE(layer_.HasRenderTexture());
  EXPECT_EQ(layer_.OffscreenUnavailableReason(), nullptr);
  EXPECT_NE(gl::wglChoosePixelFormatARB, nullptr);
  EXPECT_NE(gl::wglBindTexImageARB, nullptr);

  // A layer that has activated nothing knows no extension and calls none.
  WglContextLayer fresh;
  EXPECT_NE(fresh.OffscreenUnavailableReason(), nullptr);
  int formats[4] = {};
  unsigned count = 7;
  EXPECT_FALSE(fresh.ChoosePixelFormat(dc_, kPixelFormatIntAttribs, kPixelFormatFloatAttribs, 4,
                                       formats, &count));
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(fresh.CreatePbuffer(dc_, 1, 16, 16, kPbufferAttribs), PBufferHandle::kNone);
  EXPECT_FALSE(fresh.BindTexImage(PBufferHandle{1}, pfa::kFrontLeft));
}

TEST_F(WglLayer, SharedListsAreCallableInTheSecondContext) {
  const RenderContext second = layer_.CreateContext(dc_);
  ASSERT_NE(second, RenderContext::kNone);
  ASSERT_TRUE(layer_.ShareLists(rc_, second));
  const GLuint list = gl::glGenLists(1);
  gl::glNewList(list, GL_COMPILE);
  gl::glClearColor(0, 0, 1, 1);
  gl::glEndList();
  ASSERT_TRUE(layer_.MakeCurrent(dc_, second));
  EXPECT_TRUE(gl::glIsList(list));
  gl::glCallList(list);
  gl::glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(PixelAt(kWindowSize / 2, kWindowSize / 2), (Rgb{0, 0, 255}));
  ASSERT_TRUE(layer_.MakeCurrent(dc_, rc_));
  EXPECT_TRUE(layer_.DeleteContext(second));
}

TEST_F(WglLayer, PbufferDrawnInItsContextIsComposedIntoTheWindowUpright) {
  constexpr int kSize = 32;
  const DeviceContext current = layer_.GetCurrentDC();
  ASSERT_EQ(current, dc_);
  // The pixel buffer's own request: single-buffered with 8 alpha bits. Wine offers it from the
  // X server's depth-32 visuals, in the set-up scripts/wine-run.sh makes.
  int formats[65] = {};
  unsigned count = 0;
  ASSERT_TRUE(layer_.ChoosePixelFormat(current, kPixelFormatIntAttribs, kPixelFormatFloatAttribs,
                                       65, formats, &count));
  ASSERT_GT(count, 0u);
  const PBufferHandle pbuffer =
      layer_.CreatePbuffer(current, formats[0], kSize, kSize, kPbufferAttribs);
  ASSERT_NE(pbuffer, PBufferHandle::kNone);
  int width = 0, height = 0;
  EXPECT_TRUE(layer_.QueryPbuffer(pbuffer, pfa::kPbufferWidth, &width));
  EXPECT_TRUE(layer_.QueryPbuffer(pbuffer, pfa::kPbufferHeight, &height));
  EXPECT_EQ(width, kSize);
  EXPECT_EQ(height, kSize);
  const DeviceContext pbuffer_dc = layer_.GetPbufferDC(pbuffer);
  ASSERT_NE(pbuffer_dc, DeviceContext::kNone);
  const RenderContext pbuffer_rc = layer_.CreateContext(pbuffer_dc);
  ASSERT_NE(pbuffer_rc, RenderContext::kNone);

  // The texture in the window's context, set up as the pixel buffer sets its own.
  GLuint texture = 0;
  gl::glGenTextures(1, &texture);
  gl::glBindTexture(GL_TEXTURE_2D, texture);
  gl::glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLfloat>(GL_LINEAR));
  gl::glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(GL_LINEAR));

  // Twice: the second frame must show the second picture, not the first.
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "second frame, colours swapped" : "first frame");
    ASSERT_TRUE(layer_.MakeCurrent(pbuffer_dc, pbuffer_rc));
    // Blue where the green was in the second frame.
    DrawBelowRed(kSize, 0, swapped ? 0 : 1, swapped ? 1 : 0);
    ASSERT_TRUE(layer_.MakeCurrent(dc_, rc_));

    gl::glViewport(0, 0, kWindowSize, kWindowSize);
    gl::glClearColor(0, 0, 0, 1);
    gl::glClear(GL_COLOR_BUFFER_BIT);
    gl::glMatrixMode(GL_PROJECTION);
    gl::glLoadIdentity();
    gl::glOrtho(0, 1, 1, 0, -1, 1);  // the viewer's composition: y = 0 at the top
    gl::glMatrixMode(GL_MODELVIEW);
    gl::glLoadIdentity();
    gl::glEnable(GL_TEXTURE_2D);
    gl::glColor3f(1, 1, 1);
    ASSERT_TRUE(layer_.BindTexImage(pbuffer, pfa::kFrontLeft));
    DrawComposedImage();
    ASSERT_TRUE(layer_.ReleaseTexImage(pbuffer, pfa::kFrontLeft));
    gl::glDisable(GL_TEXTURE_2D);

    // Texture row 0, the pbuffer's bottom, lands at the window's bottom.
    const Rgb below = swapped ? Rgb{0, 0, 255} : Rgb{0, 255, 0};
    EXPECT_EQ(PixelAt(kWindowSize / 2, kWindowSize / 4), below);
    EXPECT_EQ(PixelAt(kWindowSize / 2, kWindowSize * 3 / 4), (Rgb{255, 0, 0}));
    EXPECT_EQ(gl::glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    layer_.SwapBuffers(dc_);
  }

  EXPECT_TRUE(layer_.DeleteContext(pbuffer_rc));
  EXPECT_EQ(layer_.ReleasePbufferDC(pbuffer, pbuffer_dc), 1);
  EXPECT_TRUE(layer_.DestroyPbuffer(pbuffer));
}

TEST_F(WglLayer, PixelBufferWithItsOwnRequestBuildsEveryStep) {
  const std::unique_ptr<TPixelBuffer> buffer = TPixelBuffer::Create(layer_, 1024, 1024, dc_, rc_);
  ASSERT_EQ(buffer->Log().size(), 6u);
  EXPECT_TRUE(buffer->Complete());
  EXPECT_EQ(buffer->Log()[3],
            "PixelBuffer->wglCreatePBufferARB->PixelBuffer successfully created.Received size : "
            "Width=1024 Height=1024");
  EXPECT_NE(buffer->FTexture(), 0u);
  EXPECT_EQ(layer_.GetCurrentDC(), dc_);
}

}  // namespace
