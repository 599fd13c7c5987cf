// The GLX context layer against a real server and Mesa.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glx_fixture.h"
#include "platform/glPBuffer.h"
#include "platform/pixel_format_attribs.h"
#include "support/forwarding_layer.h"
#include "support/recording_gl.h"

namespace {

// Ignores the return code; a query that writes nothing reads as 0.
int Attrib(Display* dpy, GLXFBConfig config, int attribute) {
  int value = 0;
  gl::glXGetFBConfigAttrib(dpy, config, attribute, &value);
  return value;
}

// Gives the tests GL and GLX lookups on top of the fixture's window. A test starts with rc_
// current on dc_, which is why the GL queries work without a MakeCurrent first.
class GlxLayer : public GlxFixture {
 protected:
  GLint Integer(GLenum what) {
    // Starts at -1 because several tests expect 0, which a query that wrote nothing must not
    // imitate.
    GLint value = -1;
    gl::glGetIntegerv(what, &value);
    return value;
  }
  // Off-screen format numbers index glXGetFBConfigs' list from 1.
  GLXFBConfig ConfigOf(int format) {
    int n = 0;
    GLXFBConfig* all = gl::glXGetFBConfigs(dpy_, DefaultScreen(dpy_), &n);
    // A number outside the list gives null. Only the array is freed; the config handles in it
    // belong to GLX and stay usable.
    GLXFBConfig config = format >= 1 && format <= n ? all[format - 1] : nullptr;
    XFree(all);
    return config;
  }
  int FirstFormat() {
    // Zero-filled, so a choice that succeeds without a match also returns 0. As the numbers start
    // at 1, callers can take 0 to mean that there is no format.
    int formats[65] = {};
    unsigned count = 0;
    if (!layer_->ChoosePixelFormat(dc_, kPixelFormatIntAttribs, kPixelFormatFloatAttribs, 65,
                                   formats, &count))
      return 0;
    return formats[0];
  }
};

TEST_F(GlxLayer, WindowContextHasTheAskedForFormatOnTheScreensVisualDepth) {
  EXPECT_EQ(Integer(GL_DEPTH_BITS), 24);
  EXPECT_EQ(Integer(GL_STENCIL_BITS), 0);
  EXPECT_EQ(Integer(GL_ACCUM_RED_BITS), 0);
  EXPECT_EQ(Integer(GL_AUX_BUFFERS), 0);
  GLboolean double_buffered = GL_FALSE;
  gl::glGetBooleanv(GL_DOUBLEBUFFER, &double_buffered);
  EXPECT_TRUE(double_buffered);
  // The expected channel sizes come from the screen's own visual, not from fixed numbers: a mask
  // of 0xff0000 has 8 bits set, so 8 red bits are expected.
  const Visual* screen_visual = DefaultVisual(dpy_, DefaultScreen(dpy_));
  EXPECT_EQ(Integer(GL_RED_BITS), __builtin_popcountl(screen_visual->red_mask));
  EXPECT_EQ(Integer(GL_GREEN_BITS), __builtin_popcountl(screen_visual->green_mask));
  EXPECT_EQ(Integer(GL_BLUE_BITS), __builtin_popcountl(screen_visual->blue_mask));

  XWindowAttributes attributes = {};
  XGetWindowAttributes(dpy_, window_->NativeId(), &attributes);
  // The window must share the screen's depth even though 32 colour bits may have been asked for;
  // those extra bits are alpha, not a deeper visual.
  EXPECT_EQ(attributes.depth, DefaultDepth(dpy_, DefaultScreen(dpy_)));
  EXPECT_EQ(layer_->ScreenBitsPerPixel(), DefaultDepth(dpy_, DefaultScreen(dpy_)));
  EXPECT_EQ(layer_->GetCurrentDC(), dc_);
  EXPECT_TRUE(layer_->SwapBuffers(dc_));
}

// The window's format is the closest the screen offers, not only an exact one: the colour bits
// asked for decide the alpha channel, and sizes that no config has give the nearest ones.
TEST_F(GlxLayer, WindowGetsTheClosestFormatWhereNoneIsExact) {
  struct Case {
    const char* name;
    PixelFormatRequest request;
    GLint alpha, depth, stencil;
  };
  const auto request = [](int color, int depth, int stencil) {
    PixelFormatRequest r;
    r.color_bits = color;
    r.depth_bits = depth;
    r.stencil_bits = stencil;
    return r;
  };
  const Case cases[] = {
      {"24 colour bits: no alpha", request(24, 24, 0), 0, 24, 0},
      {"32 colour bits: 8 alpha bits", request(32, 24, 0), 8, 24, 0},
      {"no 23-bit depth buffer: 24 is the closest", request(32, 23, 0), 8, 24, 0},
      {"one stencil bit: the 8-bit stencil buffer", request(32, 24, 1), 8, 24, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a new window and leaves the fixture's own window and format alone.
    PlainXWindow window(dpy_, 16, 16);
    const DeviceContext dc = layer_->GetDC(window);
    const RenderContext rc = layer_->CreateContext(dc, c.request);
    ASSERT_NE(rc, RenderContext::kNone);
    ASSERT_TRUE(layer_->MakeCurrent(dc, rc));
    EXPECT_EQ(Integer(GL_ALPHA_BITS), c.alpha);
    EXPECT_EQ(Integer(GL_DEPTH_BITS), c.depth);
    EXPECT_EQ(Integer(GL_STENCIL_BITS), c.stencil);
    // The fixture's context goes back first, because deleting the current context would leave none
    // current for the next row.
    ASSERT_TRUE(layer_->MakeCurrent(dc_, rc_));
    layer_->DeleteContext(rc);
    layer_->ReleaseDC(window, dc);
  }
}

TEST_F(GlxLayer, WindowThatCannotBeRealizedGetsNoContext) {
  UnrealizableWindow window;
  // Handing out a DC does not realize the window yet, so this succeeds and the failure shows only
  // when a context is asked for.
  const DeviceContext dc = layer_->GetDC(window);
  ASSERT_NE(dc, DeviceContext::kNone);
  EXPECT_EQ(layer_->CreateContext(dc, PixelFormatRequest{}), RenderContext::kNone);
  EXPECT_EQ(layer_->CreateContext(dc), RenderContext::kNone);
  layer_->ReleaseDC(window, dc);
}

// The colormap made for a window's visual goes with the window's last DC: FreeColormap sets
// the colormap of every window that still uses it to None.
// A window whose native window is one that the server has destroyed already.
class DestroyedWindow : public NativeWindow {
 public:
  explicit DestroyedWindow(Display* dpy) {
    // Creating the window first yields a genuine id of this connection. The server handles
    // requests in order, so the window is gone before any later request names it.
    id_ = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(dpy, id_);
  }
  // Returns a nonzero id, so realizing seems to work and the error arises one step later, inside
  // GLX.
  unsigned long Realize(const NativeVisual*) override { return id_; }
  unsigned long NativeId() const override { return id_; }

 private:
  unsigned long id_ = 0;
};

// Each failing step of a window's context says which step and why, with the X error the trap
// caught and the name of the request that failed.
TEST_F(GlxLayer, AFailedWindowContextNamesItsStepAndTheXError) {
  DestroyedWindow window(dpy_);
  const DeviceContext dc = layer_->GetDC(window);
  EXPECT_EQ(layer_->CreateContext(dc, PixelFormatRequest{}), RenderContext::kNone);
  const ContextFailure& failure = layer_->LastFailure();
  EXPECT_EQ(failure.step, ContextStep::kWindow);
  const std::string reason = failure.reason;
  // rfind with position 0 matches only at the start, so this tests the prefix.
  EXPECT_EQ(reason.rfind("GLX: glXCreateWindow failed: ", 0), 0u) << reason;
  char text[256] = {};
  // Xlib supplies the wording for BadWindow, so the test does not depend on one fixed message
  // text.
  XGetErrorText(dpy_, BadWindow, text, sizeof text);
  EXPECT_NE(reason.find(text), std::string::npos) << reason;
  EXPECT_NE(reason.find("X_GLXCreateWindow"), std::string::npos) << reason;
  layer_->ReleaseDC(window, dc);

  // No window comes into being here, yet the step reported is the same one as for a window that
  // GLX refused.
  UnrealizableWindow unrealizable;
  const DeviceContext none = layer_->GetDC(unrealizable);
  EXPECT_EQ(layer_->CreateContext(none, PixelFormatRequest{}), RenderContext::kNone);
  EXPECT_EQ(layer_->LastFailure().step, ContextStep::kWindow);
  layer_->ReleaseDC(unrealizable, none);

  // This only hands out a handle. The GLX context is made by the first MakeCurrent, so the
  // replaced entry point has to be in place for that call, not for this one.
  const RenderContext fresh = layer_->CreateContext(dc_);
  const auto real = gl::glXCreateNewContext;
  gl::glXCreateNewContext = [](Display*, GLXFBConfig, int, GLXContext, Bool) -> GLXContext {
    return nullptr;
  };
  EXPECT_FALSE(layer_->MakeCurrent(dc_, fresh));
  // The failed EXPECT above does not leave the test, so the real function is put back either way.
  gl::glXCreateNewContext = real;
  EXPECT_EQ(layer_->LastFailure().step, ContextStep::kCreateContext);
  EXPECT_EQ(std::string(layer_->LastFailure().reason).rfind("GLX: glXCreateNewContext", 0), 0u)
      << layer_->LastFailure().reason;
  // A handle whose GLX context never came to exist can still be deleted.
  EXPECT_TRUE(layer_->DeleteContext(fresh));
}

// A context that is current but names no GL version (what an indirect context on a server
// without indirect GL answers) cannot draw: activating it fails, and leaves nothing current.
TEST_F(GlxLayer, AContextWithoutAGlVersionIsAFailedContext) {
  // Starts with nothing current, so the activation below has to go through the whole sequence.
  DeactivateRenderingContext(*layer_);
  {
    RecordingGL recording;  // every GL string empty
    EXPECT_FALSE(ActivateRenderingContext(*layer_, dc_, rc_));
    // The version is the first GL string asked for. If none was asked for, at(0) throws and the
    // test fails.
    EXPECT_EQ(recording.Named("glGetString").at(0).args, (std::vector<double>{GL_VERSION}));
  }
  EXPECT_EQ(layer_->LastFailure().step, ContextStep::kNoRendering);
  EXPECT_EQ(std::string(layer_->LastFailure().reason).rfind("GLX: ", 0), 0u);
  EXPECT_EQ(layer_->GetCurrentDC(), DeviceContext::kNone);
  EXPECT_EQ(gl::glXGetCurrentContext(), nullptr);
  {
    RecordingGL recording;
    recording.version = "1.4 (2.1 Mesa 22.3.6)";
    // The same handles work once a version is named, so the refusal came from the empty string and
    // left rc_ usable.
    EXPECT_TRUE(ActivateRenderingContext(*layer_, dc_, rc_));
  }
  EXPECT_EQ(layer_->GetCurrentDC(), dc_);
}

TEST_F(GlxLayer, ReleasingTheLastDCFreesTheWindowsColormap) {
  PlainXWindow window(dpy_, 16, 16);
  const DeviceContext dc = layer_->GetDC(window);
  ASSERT_NE(layer_->CreateContext(dc, PixelFormatRequest{}), RenderContext::kNone);
  // The second GetDC returns the same handle but counts as another hold, so two releases are
  // needed before the colormap goes.
  ASSERT_EQ(layer_->GetDC(window), dc);
  // Asks the server afresh on each call, since the window's colormap is changed by the server and
  // not by this test.
  auto colormap = [&] {
    XWindowAttributes attributes = {};
    XGetWindowAttributes(dpy_, window.NativeId(), &attributes);
    return attributes.colormap;
  };
  ASSERT_NE(colormap(), 0u);
  // A colormap other than the screen's default shows that the layer made one of its own, which is
  // the one it has to free.
  ASSERT_NE(colormap(), DefaultColormap(dpy_, DefaultScreen(dpy_)));
  layer_->ReleaseDC(window, dc);
  EXPECT_NE(colormap(), 0u) << "freed while a DC was still held";
  layer_->ReleaseDC(window, dc);
  EXPECT_EQ(colormap(), 0u);
}

TEST_F(GlxLayer, NoContextCurrentAfterMakeCurrentWithZero) {
  // Two zero handles are a request to release the current context, so this succeeds, unlike a zero
  // handle paired with a real one.
  EXPECT_TRUE(layer_->MakeCurrent(DeviceContext::kNone, RenderContext::kNone));
  EXPECT_EQ(gl::glXGetCurrentContext(), nullptr);
  EXPECT_EQ(layer_->GetCurrentDC(), DeviceContext::kNone);
  EXPECT_TRUE(layer_->MakeCurrent(dc_, rc_));
  EXPECT_NE(gl::glXGetCurrentContext(), nullptr);
}

TEST_F(GlxLayer, ZeroAndUnknownHandlesAreRefusedWithoutAnXRequest) {
  const int format = FirstFormat();
  ASSERT_NE(format, 0);
  const std::uintptr_t unknown = 0x1234;
  int value = 0;
  int formats[4] = {};
  unsigned count = 0;
  XSync(dpy_, False);
  // The serial number the next X request will get. Xlib counts on the client's side, requests
  // still in its buffer included, so an equal number at the end proves that no call in between
  // issued one.
  const unsigned long next_request = XNextRequest(dpy_);

  for (const std::uintptr_t h : {std::uintptr_t{0}, unknown}) {
    SCOPED_TRACE(h);
    const DeviceContext dc{h};
    const RenderContext rc{h};
    const PBufferHandle pbuffer{h};
    EXPECT_EQ(layer_->CreateContext(dc, PixelFormatRequest{}), RenderContext::kNone);
    EXPECT_EQ(layer_->CreateContext(dc), RenderContext::kNone);
    EXPECT_FALSE(layer_->MakeCurrent(dc, rc_));
    // In the round with 0 the unknown context takes its place, so this line always pairs the real
    // DC with a handle the layer never gave out.
    EXPECT_FALSE(layer_->MakeCurrent(dc_, h == 0 ? RenderContext{unknown} : rc));
    EXPECT_FALSE(layer_->DeleteContext(rc));
    // Both positions are tried, so a check on only one of the two contexts would show.
    EXPECT_FALSE(layer_->ShareLists(rc_, rc));
    EXPECT_FALSE(layer_->ShareLists(rc, rc_));
    EXPECT_FALSE(layer_->SwapBuffers(dc));
    EXPECT_FALSE(layer_->ChoosePixelFormat(dc, kPixelFormatIntAttribs, kPixelFormatFloatAttribs, 4,
                                           formats, &count));
    EXPECT_EQ(layer_->CreatePbuffer(dc, format, 16, 16, kPbufferAttribs), PBufferHandle::kNone);
    // Here the bad value is the format: 0 lies below the first number and 0x1234, or 4660, is
    // meant to lie past the last.
    EXPECT_EQ(layer_->CreatePbuffer(dc_, static_cast<int>(h), 16, 16, kPbufferAttribs),
              PBufferHandle::kNone);
    EXPECT_FALSE(layer_->QueryPbuffer(pbuffer, pfa::kPbufferWidth, &value));
    EXPECT_EQ(layer_->GetPbufferDC(pbuffer), DeviceContext::kNone);
    EXPECT_EQ(layer_->ReleasePbufferDC(pbuffer, dc), 0);
    EXPECT_FALSE(layer_->DestroyPbuffer(pbuffer));
    EXPECT_FALSE(layer_->BindTexImage(pbuffer, pfa::kFrontLeft));
    EXPECT_FALSE(layer_->ReleaseTexImage(pbuffer, pfa::kFrontLeft));
    // Returns nothing to compare; what counts is that it sends no request and leaves the window's
    // DC alone.
    layer_->ReleaseDC(*window_, dc);
  }
  EXPECT_EQ(layer_->CreatePbuffer(dc_, -1, 16, 16, kPbufferAttribs), PBufferHandle::kNone);
  EXPECT_EQ(XNextRequest(dpy_), next_request);
  // Refusing an unknown handle leaves the current context in place. That differs from a known
  // context that GLX itself refuses, after which none is current.
  EXPECT_EQ(layer_->GetCurrentDC(), dc_);
}

TEST_F(GlxLayer, OffscreenFormatsBindToRGBATexturesWithDepth32VisualsFirst) {
  int formats[65] = {};
  unsigned count = 0;
  ASSERT_TRUE(layer_->ChoosePixelFormat(dc_, kPixelFormatIntAttribs, kPixelFormatFloatAttribs, 65,
                                        formats, &count));
  ASSERT_GT(count, 0u);
  ASSERT_LE(count, 65u);
  // Becomes true at the first visual that is not 32 deep and stays true, so depths 32, 32, 24 pass
  // and 24, 32 fails.
  bool seen_other_depth = false;
  for (unsigned i = 0; i < count; ++i) {
    SCOPED_TRACE(formats[i]);
    GLXFBConfig config = ConfigOf(formats[i]);
    ASSERT_NE(config, nullptr);
    // Off-screen buffers are X pixmaps underneath, so a config that can draw only to windows or
    // GLX pbuffers would be no use.
    EXPECT_TRUE(Attrib(dpy_, config, GLX_DRAWABLE_TYPE) & GLX_PIXMAP_BIT);
    EXPECT_EQ(Attrib(dpy_, config, GLX_BIND_TO_TEXTURE_RGBA_EXT), True);
    EXPECT_EQ(Attrib(dpy_, config, GLX_DOUBLEBUFFER), False);
    EXPECT_GE(Attrib(dpy_, config, GLX_ALPHA_SIZE), 8);
    EXPECT_GE(Attrib(dpy_, config, GLX_DEPTH_SIZE), 24);
    XVisualInfo* visual = gl::glXGetVisualFromFBConfig(dpy_, config);
    ASSERT_NE(visual, nullptr);
    if (visual->depth != 32) seen_other_depth = true;
    EXPECT_FALSE(seen_other_depth && visual->depth == 32) << "a depth-32 visual after another";
    XFree(visual);
  }
  EXPECT_EQ(formats[count], 0) << "wrote past the count";

  // With room for one, the count must stop at 1, the choice must be the same best format, and the
  // second slot must stay untouched.
  unsigned one = 0;
  int first[2] = {};
  ASSERT_TRUE(layer_->ChoosePixelFormat(dc_, kPixelFormatIntAttribs, kPixelFormatFloatAttribs, 1,
                                        first, &one));
  EXPECT_EQ(one, 1u);
  EXPECT_EQ(first[0], formats[0]);
  EXPECT_EQ(first[1], 0);
}

TEST_F(GlxLayer, OffscreenChoiceRefusesWhatItCannotTranslate) {
  // The integer lists are pairs of attribute and value, closed by a 0. The known first pair shows
  // that one attribute the layer cannot translate is enough to refuse the whole list.
  const int unknown_attribute[] = {pfa::kSupportOpenGL, 1, 0x2003, 0x2027, 0};
  const int no_pbuffer[] = {pfa::kDrawToPbuffer, 0, 0};
  const float float_attribute[] = {0x2015, 1.0f, 0.0f};
  struct Case {
    const char* name;
    const int* ints;
    const float* floats;
  };
  // Each row replaces one list and keeps the usual other one, so the refusal can only come from
  // the replaced list.
  const Case cases[] = {{"unknown attribute", unknown_attribute, kPixelFormatFloatAttribs},
                        {"no pbuffer drawing", no_pbuffer, kPixelFormatFloatAttribs},
                        {"a float attribute", kPixelFormatIntAttribs, float_attribute}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int formats[65] = {};
    unsigned count = 99;
    EXPECT_FALSE(layer_->ChoosePixelFormat(dc_, c.ints, c.floats, 65, formats, &count));
    // A refused choice must not have written any format.
    EXPECT_EQ(formats[0], 0);
  }
}

// The real layer, asked for a depth no config has whatever the pixel buffer asks for.
class NothingMatchesLayer : public ForwardingLayer {
 public:
  using ForwardingLayer::ForwardingLayer;
  bool ChoosePixelFormat(DeviceContext dc, const int*, const float* float_attribs,
                         unsigned max_formats, int* formats, unsigned* count) override {
    // Replaces the caller's integer attributes, whose parameter is left unnamed, with a depth of
    // 1000 bits. The real layer still does the search, so its own answer to an empty result is
    // what gets tested.
    static const int kTooDeep[] = {pfa::kDepthBits, 1000, 0};
    return inner_.ChoosePixelFormat(dc, kTooDeep, float_attribs, max_formats, formats, count);
  }
  PBufferHandle CreatePbuffer(DeviceContext dc, int format, int width, int height,
                              const int* attribs) override {
    // Noted before forwarding, so the number is kept even though the real layer refuses it.
    pbuffer_format = format;
    return inner_.CreatePbuffer(dc, format, width, height, attribs);
  }
  // Starts at -1, so a 0 afterwards proves that the call was made with format 0 and not left out.
  int pbuffer_format = -1;
};

// The log's first two lines, for a buffer built on the fixture's window.
std::vector<std::string> LogStart(DeviceContext dc) {
  // The log writes the DC as a decimal number, so the expected line is built from the live handle.
  return {"PixelBuffer->Creating->Width=1024 Height=1024",
          "PixelBuffer->wglGetCurrentDC->Obtained valid DC : " + std::to_string(HandleValue(dc))};
}

// As the WGL call: a choice that matches nothing succeeds with a count of 0, and the pbuffer is
// then asked for with format 0 (the first entry of the zero-filled array), which is refused.
TEST_F(GlxLayer, AChoiceThatMatchesNothingSucceedsWithNoFormat) {
  NothingMatchesLayer layer(*layer_);
  // Create returns an object even when no pbuffer comes about; the failure shows in the log and in
  // the empty handle.
  auto buffer = TPixelBuffer::Create(layer, 1024, 1024, dc_, rc_);
  std::vector<std::string> expected = LogStart(dc_);
  expected.push_back("PixelBuffer->wglChoosePixelFormatARB->0 suitable pixelformats found");
  expected.push_back("PixelBuffer->wglCreatePBufferARB->Couldn't obtain valid handle");
  // Compares the whole log, so an additional or reordered line fails as well.
  EXPECT_EQ(buffer->Log(), expected);
  EXPECT_EQ(layer.pbuffer_format, 0);
  EXPECT_EQ(buffer->FPBuffer(), PBufferHandle::kNone);
}

TEST_F(GlxLayer, FailedPixmapsGiveNoHandleAndTheLayerCarriesOn) {
  const int good = FirstFormat();
  ASSERT_NE(good, 0);
  // A config without an X visual can have no X pixmap.
  int no_visual = 0;
  int n = 0;
  GLXFBConfig* all = gl::glXGetFBConfigs(dpy_, DefaultScreen(dpy_), &n);
  for (int i = 0; i < n && no_visual == 0; ++i) {
    XVisualInfo* visual = gl::glXGetVisualFromFBConfig(dpy_, all[i]);
    if (visual == nullptr) {
      // Position i in the list is format number i + 1.
      no_visual = i + 1;
    } else {
      XFree(visual);
    }
  }
  XFree(all);

  struct Case {
    const char* name;
    int format;
    int width;
    int height;
  };
  // X sizes are 16-bit, at most 65535. So 40000 can be sent and is refused by the server, about
  // 6.4 GB at four bytes a pixel, while 100000 does not fit into the request at all. With n
  // configs, n + 1 is the first number without one.
  std::vector<Case> cases = {{"a pixmap the server cannot allocate", good, 40000, 40000},
                             {"a size X cannot express", good, 100000, 100000},
                             {"a format past the last", n + 1, 16, 16}};
  // Not every server offers such a config, so the row is added only where one was found.
  if (no_visual != 0) cases.push_back({"a format without a visual", no_visual, 16, 16});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layer_->CreatePbuffer(dc_, c.format, c.width, c.height, kPbufferAttribs),
              PBufferHandle::kNone);
  }
  // The layer and the connection carry on.
  const PBufferHandle pbuffer = layer_->CreatePbuffer(dc_, good, 16, 16, kPbufferAttribs);
  EXPECT_NE(pbuffer, PBufferHandle::kNone);
  EXPECT_TRUE(layer_->DestroyPbuffer(pbuffer));
  EXPECT_TRUE(layer_->MakeCurrent(dc_, rc_));
}

// The layer says how the bound image runs and touches no GL state itself: Mesa binds it top
// down, and the texture matrix stays the identity through bind and release.
TEST_F(GlxLayer, BindingSaysTheImagesOrientationAndLeavesTheTextureMatrixAlone) {
  const PBufferHandle pbuffer = layer_->CreatePbuffer(dc_, FirstFormat(), 16, 16, kPbufferAttribs);
  ASSERT_NE(pbuffer, PBufferHandle::kNone);
  EXPECT_EQ(layer_->BoundImageOrientation(pbuffer), ImageOrientation::kTopDown);
  GLuint texture = 0;
  gl::glGenTextures(1, &texture);
  // GLX attaches the image to the texture bound at that moment, so one has to be bound before
  // BindTexImage.
  gl::glBindTexture(GL_TEXTURE_2D, texture);
  const auto identity = [] {
    GLfloat m[16] = {};
    gl::glGetFloatv(GL_TEXTURE_MATRIX, m);
    // In a 4 by 4 matrix stored as 16 values, the diagonal sits at 0, 5, 10 and 15, the multiples
    // of 5.
    for (int i = 0; i < 16; ++i)
      if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
    return true;
  };
  {
    // Bind and release run under the recorder first, which must stay empty, then again with real
    // GL, where the matrix itself is read back.
    RecordingGL recording;
    EXPECT_TRUE(layer_->BindTexImage(pbuffer, pfa::kFrontLeft));
    EXPECT_TRUE(layer_->ReleaseTexImage(pbuffer, pfa::kFrontLeft));
    EXPECT_TRUE(recording.calls.empty());
  }
  EXPECT_TRUE(layer_->BindTexImage(pbuffer, pfa::kFrontLeft));
  EXPECT_TRUE(identity());
  EXPECT_TRUE(layer_->ReleaseTexImage(pbuffer, pfa::kFrontLeft));
  EXPECT_TRUE(identity());
  EXPECT_TRUE(layer_->DestroyPbuffer(pbuffer));
}

TEST_F(GlxLayer, PbufferReportsItsSizeAndGetsAContextOfItsOwn) {
  const PBufferHandle pbuffer =
      layer_->CreatePbuffer(dc_, FirstFormat(), 300, 200, kPbufferAttribs);
  ASSERT_NE(pbuffer, PBufferHandle::kNone);
  int width = 0;
  int height = 0;
  EXPECT_TRUE(layer_->QueryPbuffer(pbuffer, pfa::kPbufferWidth, &width));
  EXPECT_TRUE(layer_->QueryPbuffer(pbuffer, pfa::kPbufferHeight, &height));
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 200);

  const DeviceContext dc = layer_->GetPbufferDC(pbuffer);
  ASSERT_NE(dc, DeviceContext::kNone);
  // Asking twice gives one and the same DC, not a new one per call.
  EXPECT_EQ(layer_->GetPbufferDC(pbuffer), dc);
  // No format is passed: the context takes that of the pbuffer behind the DC, which is why the
  // depth and alpha sizes below match the off-screen choice.
  const RenderContext rc = layer_->CreateContext(dc);
  ASSERT_NE(rc, RenderContext::kNone);
  EXPECT_EQ(layer_->GetCurrentDC(), dc_) << "a new context is not made current";
  EXPECT_TRUE(layer_->MakeCurrent(dc, rc));
  EXPECT_EQ(layer_->GetCurrentDC(), dc);
  EXPECT_GE(Integer(GL_DEPTH_BITS), 24);
  EXPECT_GE(Integer(GL_ALPHA_BITS), 8);

  // Deleting the current context leaves none current.
  EXPECT_TRUE(layer_->DeleteContext(rc));
  EXPECT_EQ(gl::glXGetCurrentContext(), nullptr);
  EXPECT_EQ(layer_->GetCurrentDC(), DeviceContext::kNone);
  EXPECT_EQ(layer_->ReleasePbufferDC(pbuffer, dc), 1);
  EXPECT_TRUE(layer_->DestroyPbuffer(pbuffer));
  // The first call made the handle unknown, so a second one is refused instead of freeing again.
  EXPECT_FALSE(layer_->DestroyPbuffer(pbuffer));
}

// Has the exact signature of glXCreateNewContext, so it can be assigned to the entry point.
GLXContext RefuseContext(Display*, GLXFBConfig, int, GLXContext, Bool) { return nullptr; }

// GLX contexts are made on first use: a context GLX refuses fails its first make-current, which
// leaves none current, as any failed make-current does.
TEST_F(GlxLayer, AContextGlxRefusesFailsItsFirstMakeCurrent) {
  const RenderContext fresh = layer_->CreateContext(dc_);
  ASSERT_NE(fresh, RenderContext::kNone);
  const auto real = gl::glXCreateNewContext;
  gl::glXCreateNewContext = RefuseContext;
  const bool made = layer_->MakeCurrent(dc_, fresh);
  gl::glXCreateNewContext = real;
  EXPECT_FALSE(made);
  EXPECT_EQ(layer_->GetCurrentDC(), DeviceContext::kNone);
  EXPECT_EQ(gl::glXGetCurrentContext(), nullptr);
  // The same handle works on a second try: the refusal is not remembered, and the GLX context is
  // made now.
  EXPECT_TRUE(layer_->MakeCurrent(dc_, fresh));
  EXPECT_TRUE(layer_->MakeCurrent(dc_, rc_));
  EXPECT_TRUE(layer_->DeleteContext(fresh));
}

TEST_F(GlxLayer, ListsAreSharedOnlyWithAContextNeverCurrent) {
  const RenderContext fresh = layer_->CreateContext(dc_);
  ASSERT_NE(fresh, RenderContext::kNone);
  // The second context is the one that receives the lists. It has no GLX context yet, so sharing
  // can still be settled when that is made.
  EXPECT_TRUE(layer_->ShareLists(rc_, fresh));
  EXPECT_TRUE(layer_->MakeCurrent(dc_, fresh));
  // The same pair is refused now that fresh has been current; only its state changed.
  EXPECT_FALSE(layer_->ShareLists(rc_, fresh));
  EXPECT_FALSE(layer_->ShareLists(fresh, fresh));
  EXPECT_TRUE(layer_->MakeCurrent(dc_, rc_));
  EXPECT_FALSE(layer_->ShareLists(fresh, rc_)) << "the window's context has been current";
  EXPECT_TRUE(layer_->DeleteContext(fresh));
}

const char* GlxExtensionsWithoutPixmaps(Display*, int) {
  // Contains the wanted name as the start of a longer one, so a plain substring search would
  // wrongly find it.
  return "GLX_ARB_multisample GLX_EXT_texture_from_pixmapX GLX_SGI_make_current_read";
}
const char* GlxExtensionsWithPixmapsLast(Display*, int) {
  // Here the name ends with the string and no blank follows, which a search for the name plus a
  // blank would miss.
  return "GLX_ARB_multisample GLX_EXT_texture_from_pixmap";
}
const char* NoGlxExtensions(Display*, int) { return ""; }

TEST_F(GlxLayer, ExtensionStringDecidesWhetherOffscreenBuffersExist) {
  struct Case {
    const char* name;
    decltype(gl::glXQueryExtensionsString) query;
    bool available;
  };
  const Case cases[] = {{"none listed", NoGlxExtensions, false},
                        {"a longer name only", GlxExtensionsWithoutPixmaps, false},
                        {"listed last", GlxExtensionsWithPixmapsLast, true}};
  // Puts the real query back however the test ends.
  struct RealQuery {
    // The destructor puts the function back and then resolves again, as the looked-up entry points
    // would otherwise still reflect the last faked string. It is set up before the first ASSERT,
    // which may leave the test early.
    GlxContextLayer& layer;
    decltype(gl::glXQueryExtensionsString) query = gl::glXQueryExtensionsString;
    ~RealQuery() {
      gl::glXQueryExtensionsString = query;
      layer.ResolveExtensions();
    }
  } real_query{*layer_};
  // Fetched while the real extension string is in force, so the refusals below are due to the
  // extension and not to a bad format number.
  const int format = FirstFormat();
  ASSERT_NE(format, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gl::glXQueryExtensionsString = c.query;
    // The string is read here, so the replacement must come first and takes effect only through
    // this call.
    layer_->ResolveExtensions();
    int formats[65] = {};
    unsigned count = 0;
    EXPECT_EQ(layer_->ChoosePixelFormat(dc_, kPixelFormatIntAttribs, kPixelFormatFloatAttribs, 65,
                                        formats, &count),
              c.available);
    if (c.available) {
      EXPECT_EQ(layer_->OffscreenUnavailableReason(), nullptr);
      // This row follows two that cleared the pointers, so it also shows that resolving again
      // brings them back.
      EXPECT_NE(gl::glXBindTexImageEXT, nullptr);
      continue;
    }
    EXPECT_STREQ(layer_->OffscreenUnavailableReason(),
                 "GLX_EXT_texture_from_pixmap is not available");
    // Both pointers must return to null, or a later bind would call into an extension that is
    // reported as absent.
    EXPECT_EQ(gl::glXBindTexImageEXT, nullptr);
    EXPECT_EQ(gl::glXReleaseTexImageEXT, nullptr);
    EXPECT_EQ(layer_->CreatePbuffer(dc_, format, 16, 16, kPbufferAttribs), PBufferHandle::kNone);

    auto buffer = TPixelBuffer::Create(*layer_, 1024, 1024, dc_, rc_);
    // The reason is the viewer's to report, not a line of the log.
    std::vector<std::string> expected = LogStart(dc_);
    expected.push_back("PixelBuffer->wglChoosePixelFormatARB->No suitable pixelformat found");
    EXPECT_EQ(buffer->Log(), expected);
    // With no pbuffer and null bind functions, both calls have to return without reaching GLX.
    buffer->BindTexture();
    buffer->ReleaseTexture();
  }
}

}  // namespace
