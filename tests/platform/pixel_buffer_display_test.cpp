// TPixelBuffer on the GLX layer: what it draws reaches the window's context through the texture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "glx_fixture.h"
#include "platform/glPBuffer.h"
#include "support/unit_square_view.h"

namespace {

struct Rgb {
  int r, g, b;
};

// Lets gtest print a colour in failure text: Near streams both colours through it, so a miss reads
// like "(255, 0, 0) instead of (0, 255, 0)".
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Reading back may differ from the drawn colour by a step or so per channel.
testing::AssertionResult Near(const Rgb& actual, const Rgb& expected) {
  // The limit is inclusive and applies to each channel by itself: against an expected 255, 253
  // passes and 252 fails, however close the other two are.
  if (std::abs(actual.r - expected.r) <= 2 && std::abs(actual.g - expected.g) <= 2 &&
      std::abs(actual.b - expected.b) <= 2) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << actual << " instead of " << expected;
}

constexpr Rgb kRed = {255, 0, 0};
constexpr Rgb kGreen = {0, 255, 0};
constexpr Rgb kBlue = {0, 0, 255};

// Counts the GLX contexts made and destroyed through the binding while it lives.
class GlxContextCount {
 public:
  GlxContextCount() {
    // The counters are static and outlive an instance, so each new one starts them from zero.
    made = destroyed = 0;
    // The real entry points must be saved before they are replaced. Only one instance may live at
    // a time: a second would save Create as the real function, and Create would then call itself
    // without end.
    real_create = gl::glXCreateNewContext;
    real_destroy = gl::glXDestroyContext;
    gl::glXCreateNewContext = Create;
    gl::glXDestroyContext = Destroy;
  }
  ~GlxContextCount() {
    gl::glXCreateNewContext = real_create;
    gl::glXDestroyContext = real_destroy;
  }
  // A copy's destructor would put the real functions back while the first instance was still
  // counting.
  GlxContextCount(const GlxContextCount&) = delete;
  GlxContextCount& operator=(const GlxContextCount&) = delete;

  static inline int made = 0;
  static inline int destroyed = 0;

 private:
  static GLXContext Create(Display* dpy, GLXFBConfig config, int type, GLXContext share,
                           Bool direct) {
    GLXContext glx = real_create(dpy, config, type, share, direct);
    // Adds 1 for a context and 0 for null, so a failed creation is not counted.
    made += glx != nullptr;
    return glx;
  }
  static void Destroy(Display* dpy, GLXContext glx) {
    ++destroyed;
    real_destroy(dpy, glx);
  }
  static inline decltype(gl::glXCreateNewContext) real_create = nullptr;
  static inline decltype(gl::glXDestroyContext) real_destroy = nullptr;
};

// The static drawing helpers take no context: they act on whichever is current, which is the
// buffer's between MakeCurrent and RestoreContext and the window's otherwise.
class PixelBufferOnGlx : public GlxFixture {
 protected:
  static constexpr int kBufferSize = 1024;

  std::unique_ptr<TPixelBuffer> CreateBuffer(int width = kBufferSize, int height = kBufferSize) {
    return TPixelBuffer::Create(*layer_, width, height, dc_, rc_);
  }

  static void Clear(const Rgb& c) {
    gl::glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // The texture coordinates run from 0 to 1 whatever the rectangle's size, so a textured Rect
  // shows the whole image, with texture corner (0, 0) at (x0, y0).
  static void Rect(float x0, float y0, float x1, float y1) {
    gl::glBegin(GL_QUADS);
    gl::glTexCoord2f(0, 0);
    gl::glVertex2f(x0, y0);
    gl::glTexCoord2f(1, 0);
    gl::glVertex2f(x1, y0);
    gl::glTexCoord2f(1, 1);
    gl::glVertex2f(x1, y1);
    gl::glTexCoord2f(0, 1);
    gl::glVertex2f(x0, y1);
    gl::glEnd();
  }

  // x and y count from the lower-left corner, as glReadPixels does, so a small y is near the
  // bottom.
  static Rgb Pixel(int x, int y) {
    GLubyte p[4] = {};
    gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }

  // Draws the buffer's image over the whole window, as the viewer's composition does.
  static void DrawBufferIntoWindow(TPixelBuffer& buffer) {
    UnitSquareView(kWindowSize);
    Clear({0, 0, 0});
    gl::glEnable(GL_TEXTURE_2D);
    // Under GL's default texture environment the texel is multiplied by the current colour; white
    // leaves it unchanged, whatever colour was set before.
    gl::glColor3f(1, 1, 1);
    buffer.BindTexture();
    Rect(0, 0, 1, 1);
    buffer.ReleaseTexture();
    gl::glDisable(GL_TEXTURE_2D);
  }
};

TEST_F(PixelBufferOnGlx, BuiltBufferLogsSixLinesAndLeavesItsTextureBoundInTheWindowContext) {
  auto buffer = CreateBuffer();
  const std::vector<std::string>& log = buffer->Log();
  // The assertion ends the test on a short log, so the indexing below stays in range. An empty log
  // has no last line to print.
  ASSERT_EQ(log.size(), 6u) << (log.empty() ? "" : log.back());
  EXPECT_EQ(log[0], "PixelBuffer->Creating->Width=1024 Height=1024");
  EXPECT_EQ(log[1], "PixelBuffer->wglGetCurrentDC->Obtained valid DC : " +
                        std::to_string(HandleValue(dc_)));
  EXPECT_EQ(log[3],
            "PixelBuffer->wglCreatePBufferARB->PixelBuffer successfully created.Received size : "
            "Width=1024 Height=1024");
  EXPECT_EQ(log[4], "PixelBuffer->wglGetPBufferDCARB->Recieved valid DC for PBuffer : " +
                        std::to_string(HandleValue(buffer->FPBufferDC())));
  EXPECT_EQ(log[5], "PixelBuffer->wglCreateContext->Created rendercontext for PBuffer : " +
                        std::to_string(HandleValue(buffer->FPBufferRC())));
  EXPECT_TRUE(buffer->Complete());

  // The texture queries below ask the current context, so the window's must be current again once
  // the buffer is built.
  EXPECT_EQ(layer_->GetCurrentDC(), dc_);
  GLint bound = 0;
  gl::glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  // Without this check, an unbound texture and a buffer without one would agree as 0 and 0.
  EXPECT_NE(buffer->FTexture(), 0u);
  EXPECT_EQ(static_cast<GLuint>(bound), buffer->FTexture());
  const GLenum params[][2] = {{GL_TEXTURE_WRAP_S, gl::kClampToEdge},
                              {GL_TEXTURE_WRAP_T, gl::kClampToEdge},
                              {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
                              {GL_TEXTURE_MIN_FILTER, GL_LINEAR}};
  for (const auto& param : params) {
    GLint value = 0;
    gl::glGetTexParameteriv(GL_TEXTURE_2D, param[0], &value);
    EXPECT_EQ(static_cast<GLenum>(value), param[1]) << "parameter " << param[0];
  }
  EXPECT_EQ(gl::glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// GLX shares lists only when a context is made: the buffer's one GLX context is made once,
// already sharing, instead of being made and then replaced by a sharing one.
TEST_F(PixelBufferOnGlx, ListsCompiledInTheWindowContextAfterSharingDrawInTheBuffer) {
  // Declared before the buffer, so it sees the buffer's context being made and is still counting
  // when that context goes. The window's own context was made in SetUp and is not counted.
  GlxContextCount count;
  auto buffer = CreateBuffer();
  ASSERT_TRUE(buffer->Complete());
  ASSERT_TRUE(layer_->ShareLists(rc_, buffer->FPBufferRC()));
  const GLuint list = gl::glGenLists(1);
  // GL_COMPILE only records: the colour and the quad run later, when the buffer's context calls
  // the list.
  gl::glNewList(list, GL_COMPILE);
  gl::glColor3f(0, 1, 0);
  Rect(0, 0, 1, 1);
  gl::glEndList();

  buffer->MakeCurrent();
  UnitSquareView(kBufferSize);
  // With red underneath, a green centre can only come from the list.
  Clear(kRed);
  EXPECT_TRUE(gl::glIsList(list));
  gl::glCallList(list);
  gl::glFinish();
  EXPECT_TRUE(Near(Pixel(kBufferSize / 2, kBufferSize / 2), kGreen));
  buffer->RestoreContext();
  EXPECT_EQ(layer_->GetCurrentDC(), dc_);
  EXPECT_EQ(count.made, 1);
  // Sharing must not have cost a context; the single destruction comes with the buffer's own end
  // below.
  EXPECT_EQ(count.destroyed, 0);
  buffer.reset();
  EXPECT_EQ(count.destroyed, 1);
}

TEST_F(PixelBufferOnGlx, WindowSamplesWhatTheBufferDrewUprightFrameAfterFrame) {
  auto buffer = CreateBuffer();
  ASSERT_TRUE(buffer->Complete());

  // Frame 1: red with a blue marker in the lower-left quarter.
  buffer->MakeCurrent();
  UnitSquareView(kBufferSize);
  Clear(kRed);
  gl::glColor3f(0, 0, 1);
  // Half of each side is 512 of the buffer's 1024 pixels and 32 of the window's 64. So (8, 8) is
  // blue and the other three sampled quarters red; an image upside down would put the blue at (8,
  // 56).
  Rect(0, 0, 0.5f, 0.5f);
  buffer->RestoreContext();
  DrawBufferIntoWindow(*buffer);
  EXPECT_TRUE(Near(Pixel(0, 0), kBlue)) << "texture coordinate (0, 0) is the lower left";
  EXPECT_TRUE(Near(Pixel(8, 8), kBlue));
  EXPECT_TRUE(Near(Pixel(8, 56), kRed));
  EXPECT_TRUE(Near(Pixel(56, 8), kRed));
  EXPECT_TRUE(Near(Pixel(56, 56), kRed));

  // The binding leaves the caller's matrix mode and, once released, an identity texture matrix.
  GLint mode = 0;
  gl::glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  GLfloat texture_matrix[16] = {};
  gl::glGetFloatv(GL_TEXTURE_MATRIX, texture_matrix);
  // In a 4 x 4 matrix stored as 16 values, the diagonal is at 0, 5, 10 and 15, the multiples of 5.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(texture_matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;

  // Frame 2: something else entirely.
  buffer->MakeCurrent();
  // A clear ignores the matrices, so this frame needs no view set up. Any red or blue left in the
  // window would mean it still sampled frame 1.
  Clear(kGreen);
  buffer->RestoreContext();
  DrawBufferIntoWindow(*buffer);
  EXPECT_TRUE(Near(Pixel(8, 8), kGreen));
  EXPECT_TRUE(Near(Pixel(56, 56), kGreen));
  EXPECT_EQ(gl::glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The swap comes after the reads because it leaves the back buffer's contents undefined.
  EXPECT_TRUE(layer_->SwapBuffers(dc_));
}

TEST_F(PixelBufferOnGlx, BufferThePlatformCannotMakeFailsQuietly) {
  auto buffer = CreateBuffer(40000, 40000);
  // The log ends at the failed step, the fourth line, where a finished buffer has six.
  ASSERT_EQ(buffer->Log().size(), 4u);
  EXPECT_EQ(buffer->Log()[3], "PixelBuffer->wglCreatePBufferARB->Couldn't obtain valid handle");
  EXPECT_EQ(buffer->FPBuffer(), PBufferHandle::kNone);
  EXPECT_EQ(buffer->FTexture(), 0u);

  // A 0 context leaves none current until the window's comes back.
  buffer->MakeCurrent();
  EXPECT_EQ(gl::glXGetCurrentContext(), nullptr);
  buffer->RestoreContext();
  EXPECT_EQ(layer_->GetCurrentDC(), dc_);
  // With texture 0 these calls have nothing to show, but they must still be harmless to a caller
  // that does not check for failure.
  buffer->BindTexture();
  buffer->ReleaseTexture();

  XSync(dpy_, False);
  // XNextRequest reads the connection's local serial number and sends nothing itself. An unchanged
  // number after the reset shows that destroying the buffer issued no request on this connection.
  const unsigned long next_request = XNextRequest(dpy_);
  buffer.reset();
  EXPECT_EQ(XNextRequest(dpy_), next_request) << "0 handles reached the server";
}

}  // namespace
