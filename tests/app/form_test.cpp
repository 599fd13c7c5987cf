// The viewer form on the real FLTK window and the real Mesa GL under a private Xvfb.
#include <gtest/gtest.h>
// X11 after gtest: its None macro breaks gtest's headers.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "core/interaction.h"
#include "core/knots.h"
#include "form_fixture.h"
#include "gl/gl_api.h"
#include "gl/gl_binding.h"
#include "support/forwarding_layer.h"
#include "support/private_x_server.h"
#include "support/recording_gl.h"
#include "support/scene_places.h"
#include "support/test_folder.h"
#include "ui/application.h"
#include "ui/x11_display.h"

namespace {

bool Lit(std::uint32_t p) { return Red(p) > 24 || Green(p) > 24 || Blue(p) > 24; }

std::uint32_t At(const Image& image, Pixel p) {
  return image.at(static_cast<int>(p.x), static_cast<int>(p.y));
}

// The pixels of a square region around a point, as an image of its own.
Image Region(const Image& image, Pixel centre, int half) {
  Image out;
  out.width = out.height = 2 * half;
  for (int y = 0; y < 2 * half; ++y) {
    for (int x = 0; x < 2 * half; ++x) {
      int ix = std::clamp(static_cast<int>(centre.x) - half + x, 0, image.width - 1);
      int iy = std::clamp(static_cast<int>(centre.y) - half + y, 0, image.height - 1);
      out.pixels.push_back(image.at(ix, iy));
    }
  }
  return out;
}

Blob BlobNear(const Image& image, Pixel centre, int half, bool (*test)(std::uint32_t)) {
  Blob b = FindBlob(Region(image, centre, half), test);
  b.x += centre.x - half;
  b.y += centre.y - half;
  return b;
}

std::array<float, 16> Matrix(GLenum which) {
  std::array<float, 16> m{};
  gl::glGetFloatv(which, m.data());
  return m;
}

// Puts marker squares in place of the scene's lists: the knots vanish, each sphere becomes a
// small unlit square.
void UseMarkers(TStereoForm& form, float grey = 1.0f) {
  form.FKnotList = EmptyList();
  form.FSphereList = MarkerList(grey);
}

class FormTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (form) CloseForm(form);
  }
  std::unique_ptr<TStereoForm> form;
};

TEST_F(FormTest, MonoFrameShowsEachObjectWhereTheScenePutsIt) {
  form = ShowForm();
  ASSERT_TRUE(form->FReady);
  form->FOrbit = 15;
  const Image image = RenderAndCapture(*form);
  const TestFolder folder;
  image.SavePpm(folder / "mono.ppm");

  const Place moving = MovingSphere(15);
  EXPECT_TRUE(Lit(At(image, ProjectMono(*form, moving.x, moving.y, moving.z))));
  EXPECT_TRUE(Lit(At(image, ProjectMono(*form, kFixedSphere.x, kFixedSphere.y, kFixedSphere.z))));
  for (int i = 0; i < kKnotSegments; i += 50) {
    const Place first = KnotPoint(i, kFirstKnot, 0, 0);
    const Place second = KnotPoint(i, kSecondKnot, kSecondKnotTurnX, kSecondKnotTurnY);
    EXPECT_TRUE(Lit(At(image, ProjectMono(*form, first.x, first.y, first.z))))
        << "first knot " << i;
    EXPECT_TRUE(Lit(At(image, ProjectMono(*form, second.x, second.y, second.z))))
        << "second knot " << i;
  }
  // Lit grey, the material's white light on grey.
  const std::uint32_t sphere = At(image, ProjectMono(*form, moving.x, moving.y, moving.z));
  EXPECT_NEAR(Red(sphere), Green(sphere), 2);
  EXPECT_NEAR(Green(sphere), Blue(sphere), 2);
  // Nothing of the scene reaches the right and top edges.
  for (int y = 0; y < 900; y += 10) EXPECT_TRUE(Black(image.at(1200, y))) << y;
  for (int x = 0; x < 1280; x += 10) EXPECT_TRUE(Black(image.at(x, 40))) << x;
  // The settings panel covers the bottom 41 rows in the toolkit's background grey.
  const std::uint32_t panel = image.at(1200, 1024 - 20);
  EXPECT_GT(Red(panel), 150);
  EXPECT_EQ(Red(panel), Blue(panel));
  EXPECT_TRUE(Black(image.at(1200, 1024 - 42)));
}

TEST_F(FormTest, MovingSphereFollowsItsOrbit) {
  form = ShowForm();
  form->FOrbit = 15;
  const Place before = MovingSphere(15);
  const Pixel was = ProjectMono(*form, before.x, before.y, before.z);
  form->FOrbit = 40;
  const Place after = MovingSphere(40);
  const Image image = RenderAndCapture(*form);
  EXPECT_TRUE(Black(At(image, was)));
  EXPECT_TRUE(Lit(At(image, ProjectMono(*form, after.x, after.y, after.z))));
}

TEST_F(FormTest, CaptionShowsGlErrorsAndTheRate) {
  form = ShowForm();
  // An aperture of 0 makes a flat frustum, which GL refuses.
  form->FAperture = 0;
  form->FormResize();
  form->FFpsTick = Application::GetTickCount();  // no rate caption in this frame
  RenderAndCapture(*form);
  EXPECT_STREQ(form->Caption(), "invalid value");

  // Without GLU the code is shown.
  const auto glu = gl::gluErrorString;
  gl::gluErrorString = nullptr;
  form->FormResize();
  RenderAndCapture(*form);
  gl::gluErrorString = glu;
  EXPECT_STREQ(form->Caption(), "GL error 0x0501");

  form->FAperture = 45;
  form->FormResize();
  form->FFpsTick = Application::GetTickCount() - 500;
  form->FFrames = 9;
  RenderAndCapture(*form);
  // Ten frames in about 500 ms.
  EXPECT_EQ(std::string(form->Caption()).rfind("https://lorvane.org - Lorvane [", 0), 0u);
  EXPECT_NE(std::strstr(form->Caption(), " FPS 100864 TRIs]"), nullptr) << form->Caption();
  EXPECT_EQ(form->FFrames, 0);
  EXPECT_EQ(form->FTriangles, 100864);
}

// A client area of no height has no aspect: the last projection stays, and GL sees no error
// and no NaN.
TEST_F(FormTest, ZeroHeightKeepsTheLastProjection) {
  for (const char* mode : {"", "-stereo"}) {
    SCOPED_TRACE(mode);
    form = ShowForm({mode});
    const auto projection = Matrix(GL_PROJECTION_MATRIX);
    form->ResizeClient(1280, 0);
    EXPECT_EQ(form->ClientHeight(), 0);
    EXPECT_EQ(Matrix(GL_PROJECTION_MATRIX), projection);
    EXPECT_EQ(gl::glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    form->RenderFrame();
    EXPECT_EQ(gl::glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (float v : Matrix(GL_PROJECTION_MATRIX)) EXPECT_TRUE(std::isfinite(v));
    CloseForm(form);
  }
}

TEST_F(FormTest, ZeroFocalKeepsBothEyesProjections) {
  form = ShowForm({"-stereo"});
  ASSERT_TRUE(form->FPixelBuffer && form->FPixelBuffer->Complete());
  const auto window_projection = Matrix(GL_PROJECTION_MATRIX);
  form->FPixelBuffer->MakeCurrent();
  const auto eye_projection = Matrix(GL_PROJECTION_MATRIX);
  form->FPixelBuffer->RestoreContext();

  form->FFocal = 0;
  form->FormResize();
  EXPECT_EQ(Matrix(GL_PROJECTION_MATRIX), window_projection);
  form->FPixelBuffer->MakeCurrent();
  EXPECT_EQ(Matrix(GL_PROJECTION_MATRIX), eye_projection);
  form->FPixelBuffer->RestoreContext();
  form->RenderFrame();
  EXPECT_EQ(gl::glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- the window ---

// A form that marks the moment its FormShow has returned: the observer connection starts
// watching the form's window there, and a property written on the root from the form's own
// connection places that moment among the X server's events.
class ObservedForm : public TStereoForm {
 public:
  ObservedForm(Display* observer, Atom marker)
      : TStereoForm(Layer(), 1, kArgs), observer_(observer), marker_(marker) {}

  bool lists_when_shown = false;
  bool unmapped_when_shown = false;

 protected:
  void OnShow() override {
    TStereoForm::OnShow();
    lists_when_shown =
        FKnotList != 0 && FSphereList != 0 && gl::glIsList(FKnotList) && gl::glIsList(FSphereList);
    XSelectInput(observer_, NativeId(), StructureNotifyMask | PropertyChangeMask);
    XWindowAttributes attributes = {};
    XGetWindowAttributes(observer_, NativeId(), &attributes);
    unmapped_when_shown = attributes.map_state == IsUnmapped;
    XSync(observer_, False);
    Display* own = Application::Display();
    const long one = 1;
    XChangeProperty(own, DefaultRootWindow(own), marker_, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&one), 1);
  }

 private:
  static constexpr const char* kArgs[] = {"lorvane"};
  Display* observer_;
  Atom marker_;
};

std::vector<Atom> AtomsOf(Display* dpy, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<Atom> atoms;
  if (XGetWindowProperty(dpy, window, property, 0, 16, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    const long* values = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i < count; ++i) atoms.push_back(static_cast<Atom>(values[i]));
  }
  if (data != nullptr) XFree(data);
  return atoms;
}

// The form's window is mapped only after FormShow has built its lists, so it never stands on
// the screen unpainted while they compile; under a window manager its maximised state is on the
// window before that first map, so the manager maps it maximised at once.
TEST(FormWindow, MapsOnlyAfterFormShowAndMaximisedFromTheStart) {
  Layer();
  std::optional<WindowManager> openbox;
  for (const bool manager : {false, true}) {
    SCOPED_TRACE(manager ? "under openbox" : "without a window manager");
    if (manager) openbox.emplace(DisplayString(Application::Display()));
    XConnection observer;
    const Atom marker = XInternAtom(observer, "LORVANE_TEST_FORM_SHOWN", False);
    const Atom state = XInternAtom(observer, "_NET_WM_STATE", False);
    XSelectInput(observer, DefaultRootWindow(observer.get()), PropertyChangeMask);
    XSync(observer, False);

    auto observed = std::make_unique<ObservedForm>(observer, marker);
    ObservedForm& shown = *observed;
    std::unique_ptr<TStereoForm> form = std::move(observed);
    form->Timer1.SetEnabled(false);
    form->ShowMaximized();
    const Window window = form->NativeId();
    // The observer's events in the server's order, numbered, read until the window's first map
    // has come and the window has its maximised width, however late a loaded machine makes it.
    int events = 0, marked = -1, state_set = -1, mapped = -1;
    ASSERT_TRUE(WaitUntil(
        [&] {
          Pump(10);
          while (XPending(observer) > 0) {
            XEvent event;
            XNextEvent(observer, &event);
            ++events;
            if (event.type == PropertyNotify && event.xproperty.atom == marker && marked < 0)
              marked = events;
            if (event.type == PropertyNotify && event.xproperty.window == window &&
                event.xproperty.atom == state && event.xproperty.state == PropertyNewValue &&
                state_set < 0)
              state_set = events;
            if (event.type == MapNotify && event.xmap.window == window && mapped < 0)
              mapped = events;
          }
          return mapped >= 0 && GeometryOf(Application::Display(), window).width >= 1270;
        },
        kEventLimit));
    EXPECT_TRUE(shown.lists_when_shown);
    EXPECT_TRUE(shown.unmapped_when_shown);

    ASSERT_GE(marked, 0);
    EXPECT_GT(mapped, marked) << "no first map seen after FormShow";
    if (manager) {
      EXPECT_GE(state_set, 0);
      EXPECT_LT(state_set, mapped) << "the maximised state came after the first map";
      const std::vector<Atom> states = AtomsOf(observer, window, state);
      for (const char* name : {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}) {
        EXPECT_NE(std::find(states.begin(), states.end(), XInternAtom(observer, name, False)),
                  states.end())
            << name;
      }
    }
    CloseForm(form);
  }
}

std::string TextProperty(Display* dpy, Window window, const char* property, const char* type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(dpy, window, XInternAtom(dpy, property, False), 0, 1024, False,
                         XInternAtom(dpy, type, False), &actual, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    text.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return text;
}

TEST_F(FormTest, IconNameIsTheWholeCaptionAfterEveryChange) {
  form = ShowForm();
  Display* dpy = Application::Display();
  const Window window = form->NativeId();
  for (const char* caption :
       {"https://lorvane.org - Lorvane", "https://lorvane.org - Lorvane [12.50 FPS 100864 TRIs]"}) {
    SCOPED_TRACE(caption);
    form->SetCaption(caption);
    XSync(dpy, False);
    EXPECT_EQ(TextProperty(dpy, window, "WM_ICON_NAME", "STRING"), caption);
    EXPECT_EQ(TextProperty(dpy, window, "_NET_WM_ICON_NAME", "UTF8_STRING"), caption);
    EXPECT_EQ(TextProperty(dpy, window, "_NET_WM_NAME", "UTF8_STRING"), caption);
  }
}

// Label1 is at (8, 16) in the group box, which starts at the client area's left edge: its text
// begins in column 8 (its first glyph may start half a pixel in).
TEST_F(FormTest, SettingsTextStartsEightPixelsIntoTheGroupBox) {
  form = ShowForm();
  const Image image = RenderAndCapture(*form);
  const int top = form->ClientHeight() - 41 + 16;
  const std::uint32_t background = image.at(form->ClientWidth() - 100, top + 6);
  int first = -1;
  for (int x = 3; x < 40 && first < 0; ++x) {
    for (int y = top; y < top + 14; ++y) {
      if (std::abs(Red(image.at(x, y)) - Red(background)) > 40) first = x;
    }
  }
  EXPECT_GE(first, 8);
  EXPECT_LE(first, 9);
}

// --- anaglyph ---

TEST_F(FormTest, DefaultMasksGiveRedToTheRightEyeAndCyanToTheLeft) {
  form = ShowForm({"-stereo"});
  ASSERT_TRUE(form->FPixelBuffer && form->FPixelBuffer->Complete());
  UseMarkers(*form);
  form->FEyeSep = 1.0f;
  form->FOrbit = 20;
  form->FormResize();
  const Image image = RenderAndCapture(*form);
  const TestFolder folder;
  image.SavePpm(folder / "anaglyph-markers.ppm");
  for (Place p : {MovingSphere(20), kFixedSphere}) {
    const Pixel right = ProjectEye(*form, Eye::kRight, p.x, p.y, p.z);
    const Pixel left = ProjectEye(*form, Eye::kLeft, p.x, p.y, p.z);
    EXPECT_TRUE(RedOnly(At(image, right))) << std::hex << At(image, right);
    EXPECT_TRUE(CyanOnly(At(image, left))) << std::hex << At(image, left);
  }
  // Nowhere does one eye write the other's channels.
  for (int i = 0; i < image.width * (image.height - 41); ++i) {
    const std::uint32_t p = image.pixels[i];
    if (Red(p) > 32) {
      ASSERT_TRUE(Green(p) < 32 && Blue(p) < 32) << std::hex << p;
    }
  }
}

struct ParallaxCase {
  float focal;
  long double depth;
  int sign;  // of the left eye's x minus the right eye's
};

TEST_F(FormTest, PointsAtTheFocalDistanceMeetNearerOnesDivergeFartherOnesCross) {
  form = ShowForm({"-stereo"});
  UseMarkers(*form);
  form->FEyeSep = 1.0f;
  for (ParallaxCase c :
       {ParallaxCase{20, 20, 0}, ParallaxCase{40, 20, +1}, ParallaxCase{10, 20, -1}}) {
    SCOPED_TRACE(c.focal);
    form->FFocal = c.focal;
    form->FOrbit = c.depth;
    form->FormResize();
    const Image image = RenderAndCapture(*form);
    const Place p = MovingSphere(c.depth);
    const Pixel centre = ProjectMono(*form, p.x, p.y, p.z);
    const Pixel left = ProjectEye(*form, Eye::kLeft, p.x, p.y, p.z);
    const Pixel right = ProjectEye(*form, Eye::kRight, p.x, p.y, p.z);
    if (c.sign == 0) {
      // Both eyes on one place: every channel lit there, red and cyan nowhere alone.
      const std::uint32_t at = At(image, centre);
      EXPECT_GT(Red(at), 200);
      EXPECT_GT(Green(at), 200);
      EXPECT_LT(BlobNear(image, centre, 60, RedOnly).count, 40);
      EXPECT_LT(BlobNear(image, centre, 60, CyanOnly).count, 40);
      EXPECT_NEAR(left.x, right.x, 1e-3);
    } else {
      const Blob red = BlobNear(image, centre, 80, RedOnly);
      const Blob cyan = BlobNear(image, centre, 80, CyanOnly);
      ASSERT_GT(red.count, 50);
      ASSERT_GT(cyan.count, 50);
      EXPECT_EQ(cyan.x > red.x ? 1 : -1, c.sign);
      EXPECT_EQ(left.x > right.x ? 1 : -1, c.sign);
      EXPECT_NEAR(red.y, cyan.y, 1.0);
    }
  }
}

TEST_F(FormTest, WithoutEyeSeparationEveryChannelShowsOnePicture) {
  form = ShowForm({"-stereo"});
  form->FEyeSep = 0;
  form->FormResize();
  form->FRotY = 30;
  const Image image = RenderAndCapture(*form);
  int lit = 0, differ = 0;
  for (int y = 0; y < 1024 - 41; ++y) {
    for (int x = 0; x < 1280; ++x) {
      const std::uint32_t p = image.at(x, y);
      if (!Lit(p)) continue;
      ++lit;
      EXPECT_EQ(Green(p), Blue(p));
      // The left eye is drawn at 1024 x 1024 and stretched, so edges may differ a little.
      differ += std::abs(Red(p) - Green(p)) > 48;
    }
  }
  ASSERT_GT(lit, 10000);
  EXPECT_LT(differ, lit / 50) << differ << " of " << lit;
}

struct MaskCase {
  const char* left;
  const char* right;
  float eye_sep;
  std::uint32_t both, left_only, right_only;  // expected colours where the eyes' markers fall
};

TEST_F(FormTest, MasksAddTheirChannelsAndSaturate) {
  // Grey 0.6 is 153: one eye gives 153, two eyes 306, saturated to 255.
  const MaskCase cases[] = {
      {"-Lrgb", "-Rrgb", 0.0f, 0xffffff, 0, 0},
      {"-Lrgb", "-Rrgb", 1.0f, 0, 0x999999, 0x999999},
      {"-L", "-Rrgb", 1.0f, 0, 0x000000, 0x999999},
      {"-Lg", "-Rrb", 0.0f, 0x999999, 0, 0},  // no channel shared: nothing adds up
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " " + c.right);
    form = ShowForm({"-stereo", c.left, c.right});
    UseMarkers(*form, 0.6f);
    form->FEyeSep = c.eye_sep;
    form->FOrbit = 20;  // nearer than the focal distance: the eyes part
    form->FormResize();
    const Image image = RenderAndCapture(*form);
    const Place p = MovingSphere(20);
    const Pixel left = ProjectEye(*form, Eye::kLeft, p.x, p.y, p.z);
    const Pixel right = ProjectEye(*form, Eye::kRight, p.x, p.y, p.z);
    auto near = [](std::uint32_t got, std::uint32_t want) {
      return std::abs(Red(got) - Red(want)) <= 3 && std::abs(Green(got) - Green(want)) <= 3 &&
             std::abs(Blue(got) - Blue(want)) <= 3;
    };
    if (c.eye_sep == 0) {
      EXPECT_TRUE(near(At(image, left), c.both)) << std::hex << At(image, left);
    } else {
      EXPECT_TRUE(near(At(image, left), c.left_only)) << std::hex << At(image, left);
      EXPECT_TRUE(near(At(image, right), c.right_only)) << std::hex << At(image, right);
    }
    CloseForm(form);
  }
}

TEST_F(FormTest, LeftEyeComposesUprightAndUnmirrored) {
  // No right eye: the window shows the pixel buffer's picture alone.
  form = ShowForm({"-stereo", "-R"});
  UseMarkers(*form);
  form->FOrbit = 59;  // the moving marker far off to the side
  form->FormResize();
  const Image image = RenderAndCapture(*form);
  const Pixel expected =
      ProjectEye(*form, Eye::kLeft, kFixedSphere.x, kFixedSphere.y, kFixedSphere.z);
  ASSERT_LT(expected.x, 640);  // lower left of the centre
  ASSERT_GT(expected.y, 512);
  const Blob blob = BlobNear(image, expected, 40, CyanOnly);
  ASSERT_GT(blob.count, 50);
  EXPECT_NEAR(blob.x, expected.x, 2.0);
  EXPECT_NEAR(blob.y, expected.y, 2.0);
  EXPECT_EQ(FindBlob(image, RedOnly).count, 0);
}

TEST_F(FormTest, StereoResizeChangesBothAspectsButNotThePixelBuffer) {
  form = ShowForm({"-stereo"});
  ASSERT_TRUE(form->FPixelBuffer && form->FPixelBuffer->Complete());
  TPixelBuffer* buffer = form->FPixelBuffer.get();
  form->ResizeClient(800, 400);
  Pump();
  ASSERT_EQ(form->ClientWidth(), 800);
  EXPECT_EQ(form->FPixelBuffer.get(), buffer);
  EXPECT_EQ(buffer->FWidth(), 1024u);
  EXPECT_EQ(buffer->FHeight(), 1024u);

  auto expect_frustum = [](const Frustum& f) {
    const auto m = Matrix(GL_PROJECTION_MATRIX);
    EXPECT_FLOAT_EQ(m[0], 2 * f.znear / (f.right - f.left));
    EXPECT_FLOAT_EQ(m[5], 2 * f.znear / (f.top - f.bottom));
    EXPECT_FLOAT_EQ(m[8], (f.right + f.left) / (f.right - f.left));
  };
  GLint viewport[4];
  gl::glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ((std::array<GLint, 4>{viewport[0], viewport[1], viewport[2], viewport[3]}),
            (std::array<GLint, 4>{0, 0, 800, 400}));
  const auto default_eye = [](Eye eye) {
    const FrustumTopResult top = FrustumTop(kDefaultCamera.aperture, kZNear, kDefaultCamera.focal);
    return EyeFrustum(eye, 800, 400, top, kZNear, kZFar, kDefaultCamera.eye_sep);
  };
  expect_frustum(default_eye(Eye::kRight));

  buffer->MakeCurrent();
  gl::glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ((std::array<GLint, 4>{viewport[0], viewport[1], viewport[2], viewport[3]}),
            (std::array<GLint, 4>{0, 0, 1024, 1024}));
  expect_frustum(default_eye(Eye::kLeft));
  buffer->RestoreContext();
}

TEST_F(FormTest, StereoFrameLeavesTheWindowStateAsItFoundIt) {
  form = ShowForm({"-stereo"});
  const auto projection = Matrix(GL_PROJECTION_MATRIX);
  form->RenderFrame();
  GLboolean mask[4];
  gl::glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
  GLint value = 0;
  gl::glGetIntegerv(GL_DEPTH_FUNC, &value);
  EXPECT_EQ(value, GL_LESS);
  EXPECT_TRUE(gl::glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(gl::glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(gl::glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(gl::glIsEnabled(GL_BLEND));
  EXPECT_EQ(Matrix(GL_PROJECTION_MATRIX), projection);
  gl::glGetIntegerv(GL_MATRIX_MODE, &value);
  EXPECT_EQ(value, GL_MODELVIEW);
  const auto modelview = Matrix(GL_MODELVIEW_MATRIX);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(modelview[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
  EXPECT_EQ(gl::glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FormTest, StereoWithoutAPixelBufferDrawsMono) {
  form = ShowForm();
  form->FStereo = true;  // no resize yet, so no pixel buffer
  const Image image = RenderAndCapture(*form);
  EXPECT_FALSE(form->FPixelBuffer);
  EXPECT_EQ(FindBlob(image, RedOnly).count, 0);
  EXPECT_EQ(FindBlob(image, CyanOnly).count, 0);
  EXPECT_GT(FindBlob(image, Lit).count, 10000);
}

// The stereo frame, call by call: left eye in the pixel buffer, right eye in the window, each
// cleared before its mask, then one additive quad.
TEST_F(FormTest, StereoFrameCallSequence) {
  form = ShowForm({"-stereo"});
  ASSERT_TRUE(form->FPixelBuffer && form->FPixelBuffer->Complete());
  RecordingGL recording;
  form->RenderFrame();
  // The pixel buffer's bind and release set the texture matrix that turns the bound image
  // upright (query the mode, switch to GL_TEXTURE, load, switch back): not the frame's calls.
  std::vector<std::string> names;
  const auto& calls = recording.calls;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].name == "glGetIntegerv" && i + 3 < calls.size() &&
        calls[i + 1].name == "glMatrixMode" && calls[i + 1].args[0] == GL_TEXTURE) {
      i += 3;
      continue;
    }
    names.push_back(calls[i].name);
  }
  std::vector<std::string> scene = {"glPushMatrix", "glTranslatef", "glRotatef",    "glRotatef",
                                    "glCallList",   "glPopMatrix",  "glPushMatrix", "glTranslatef",
                                    "glRotatef",    "glRotatef",    "glCallList",   "glPopMatrix",
                                    "glPushMatrix", "glTranslatef", "glCallList",   "glPopMatrix",
                                    "glPushMatrix", "glTranslatef", "glCallList",   "glPopMatrix"};
  std::vector<std::string> expected = {"glClearColor", "glClear", "glLoadIdentity", "glTranslatef",
                                       "glColorMask"};
  expected.insert(expected.end(), scene.begin(), scene.end());
  for (const char* n : {"glClearColor", "glClear", "glLoadIdentity", "glTranslatef", "glColorMask"})
    expected.push_back(n);
  expected.insert(expected.end(), scene.begin(), scene.end());
  for (const char* n :
       {"glColorMask",  "glDepthFunc",  "glMatrixMode",   "glPushMatrix", "glLoadIdentity",
        "glOrtho",      "glMatrixMode", "glLoadIdentity", "glDisable",    "glEnable",
        "glEnable",     "glBlendFunc",  "glBegin",        "glTexCoord2f", "glVertex2f",
        "glTexCoord2f", "glVertex2f",   "glTexCoord2f",   "glVertex2f",   "glTexCoord2f",
        "glVertex2f",   "glEnd",        "glDisable",      "glEnable",     "glDisable",
        "glMatrixMode", "glPopMatrix",  "glMatrixMode",   "glDepthFunc",  "glGetError"})
    expected.push_back(n);
  EXPECT_EQ(names, expected);

  const auto clears = recording.Named("glClear");
  ASSERT_EQ(clears.size(), 2u);
  EXPECT_EQ(clears[0].args[0], 0x4100);
  const auto masks = recording.Named("glColorMask");
  ASSERT_EQ(masks.size(), 3u);
  EXPECT_EQ(masks[0].args, (std::vector<double>{0, 1, 1, 1}));
  EXPECT_EQ(masks[1].args, (std::vector<double>{1, 0, 0, 1}));
  EXPECT_EQ(masks[2].args, (std::vector<double>{1, 1, 1, 1}));
  const auto shifts = recording.Named("glTranslatef");
  EXPECT_EQ(shifts[0].args, (std::vector<double>{0.25, 0, 0}));
  EXPECT_EQ(shifts[5].args, (std::vector<double>{-0.25, 0, 0}));
  const auto quad = recording.Named("glTexCoord2f");
  const auto corners = recording.Named("glVertex2f");
  const std::vector<std::vector<double>> tex = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
  const std::vector<std::vector<double>> pos = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(quad[i].args, tex[i]);
    EXPECT_EQ(corners[i].args, pos[i]);
  }
  EXPECT_EQ(recording.Named("glOrtho")[0].args, (std::vector<double>{0, 1, 1, 0, -1, 1}));
  EXPECT_EQ(recording.Named("glBlendFunc")[0].args, (std::vector<double>{GL_ONE, GL_ONE}));
  EXPECT_EQ(recording.Named("glDepthFunc")[0].args[0], GL_ALWAYS);
  EXPECT_EQ(recording.Named("glDepthFunc")[1].args[0], GL_LESS);
}

// The platform's side of start-up, a frame and the teardown, in order.
TEST_F(FormTest, ShowFrameAndCloseCallThePlatformInOrder) {
  ForwardingLayer layer(Layer());
  form = ShowForm({"-stereo"}, &layer);
  ASSERT_TRUE(form->FPixelBuffer && form->FPixelBuffer->Complete());
  const std::vector<std::string> start = {
      "GetDC", "ScreenBitsPerPixel", "CreateContext", "MakeCurrent", "ResolveExtensions",
      // the first stereo resize builds the pixel buffer on the current DC
      "GetCurrentDC", "ChoosePixelFormat", "CreatePbuffer", "QueryPbuffer", "QueryPbuffer",
      "GetPbufferDC", "CreateContext", "ShareLists",
      // its material in its own context, then each eye's projection in its context
      "MakeCurrent", "MakeCurrent", "MakeCurrent", "MakeCurrent"};
  ASSERT_GE(layer.calls.size(), start.size());
  EXPECT_EQ(std::vector<std::string>(layer.calls.begin(), layer.calls.begin() + start.size()),
            start);

  layer.calls.clear();
  form->RenderFrame();
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"MakeCurrent", "MakeCurrent", "BindTexImage",
                                                   "ReleaseTexImage", "SwapBuffers"}));

  layer.calls.clear();
  form->FormClose();
  EXPECT_EQ(layer.calls,
            (std::vector<std::string>{"DeleteContext", "ReleasePbufferDC", "DestroyPbuffer",
                                      "MakeCurrent(none)", "DeleteContext", "ReleaseDC"}));
  EXPECT_FALSE(form->FPixelBuffer);
  form.reset();
}

// --- interaction, through real X input ---

// A drag from (x, y), a place on the screen: moves of 3, 1 and 1 pixels sent without anything
// dispatched between turn the knots by -1, 0 and 0, five more of 3 by -1 each, and the release
// keeps the turn.
void ExpectMovesReadTogetherTurnEachByItsOwn(const TStereoForm& form, Display* input, int x,
                                             int y) {
  MovePointer(input, x, y);
  Pump();
  PressButton(input, 1, true);
  Pump();
  for (const int dx : {3, 4, 5}) MovePointer(input, x + dx, y);
  Pump(100);
  EXPECT_EQ(form.FRotY, -1);
  for (int dx = 8; dx <= 20; dx += 3) MovePointer(input, x + dx, y);
  Pump(100);
  EXPECT_EQ(form.FRotY, -1 - 5);
  PressButton(input, 1, false);
  Pump();
  EXPECT_EQ(form.FRotY, -6);
}

class InputTest : public FormTest {
 protected:
  void SetUp() override {
    form = ShowForm();
    Pump();
    window = form->NativeId();
    connection = std::make_unique<XConnection>();  // on the display ShowForm opened
    input = connection->get();
  }
  void Key(unsigned long keysym) {
    PressKeysym(input, window, keysym);
    Pump(30);
  }
  void MoveTo(int x, int y) {
    MovePointer(input, x, y);
    Pump(10);
  }
  std::unique_ptr<XConnection> connection;
  Display* input = nullptr;
  Window window = 0;
};

TEST_F(InputTest, DragTurnsTheKnotsByHalfTheMoveDroppingRemainders) {
  MoveTo(600, 500);
  MoveTo(601, 500);  // moves without a button change nothing, not even the stored place
  EXPECT_EQ(form->FMouseX, 0);
  EXPECT_EQ(form->FRotY, 0);
  PressButton(input, 1, true);
  Pump();
  EXPECT_TRUE(form->HasCapture());
  for (int i = 1; i <= 10; ++i) MoveTo(601 + i, 500);  // one pixel at a time: no turn
  EXPECT_EQ(form->FRotY, 0);
  for (int i = 1; i <= 10; ++i) MoveTo(611 + 3 * i, 500);  // 3 right: one degree down
  EXPECT_EQ(form->FRotY, -10);
  MoveTo(641, 494);  // 6 up: three degrees up about X
  EXPECT_EQ(form->FRotX, 3);
  MoveTo(638, 494);  // 3 left: one up
  EXPECT_EQ(form->FRotY, -9);
  PressButton(input, 1, false);
  Pump();
  EXPECT_FALSE(form->HasCapture());
  MoveTo(700, 600);
  EXPECT_EQ(form->FRotY, -9);
  EXPECT_EQ(form->FMouseX, 638);
}

// A quick flick: press, move and release reach the form in one batch, which FLTK hands on as
// press, release, move. The drag still turns as the rule gives for its path.
TEST_F(InputTest, ADragSentInOneBurstTurnsAsASlowOne) {
  MoveTo(600, 500);
  struct Drag {
    int from_x, from_y, to_x, to_y;
  };
  for (const Drag d : {Drag{600, 500, 800, 439}, Drag{800, 439, 717, 440}}) {
    SCOPED_TRACE(std::to_string(d.to_x) + ", " + std::to_string(d.to_y));
    const float rot_x = form->FRotX, rot_y = form->FRotY;
    // Nothing is dispatched in between: the three events arrive together.
    PressButton(input, 1, true);
    MovePointer(input, d.to_x, d.to_y);
    PressButton(input, 1, false);
    Pump(100);
    EXPECT_FALSE(form->HasCapture());
    EXPECT_EQ(form->FRotY, rot_y + static_cast<float>(MouseTurn(d.from_x, d.to_x)));
    EXPECT_EQ(form->FRotX, rot_x + static_cast<float>(MouseTurn(d.from_y, d.to_y)));
  }
  EXPECT_EQ(form->FRotY, -100 + 41);
  EXPECT_EQ(form->FRotX, 30);
}

// Moves read together still turn the knots each by its own: 500, 503, 504, 505 turn by -1, 0
// and 0 (FLTK alone merges them into one move of 5, -2), and 3-pixel moves by -1 each.
TEST_F(InputTest, MovesReadTogetherTurnEachByItsOwn) {
  ExpectMovesReadTogetherTurnEachByItsOwn(*form, input, 500, 500);
}

// Under a window manager, with the input of the runs in which moves were merged: restore and
// maximise, keys, then drags whose moves are read together. Each move turns the knots by its
// own.
TEST_F(FormTest, UnderOpenboxAfterRestoreAndMaximiseEachMoveTurnsByItsOwn) {
  Layer();  // the process's display, where openbox runs for this test
  WindowManager openbox(std::getenv("DISPLAY"));
  form = ShowForm({"-stereo"});
  XConnection connection;
  Display* input = connection.get();
  const Window window = form->NativeId();
  auto width_reaches = [&](bool restored) {
    return WaitUntil(
        [&] {
          Pump(10);
          const int width = GeometryOf(input, window).width;
          return restored ? width < 1000 : width == 1280;
        },
        kEventLimit);
  };
  RequestMaximised(input, window, 0, 1);
  ASSERT_TRUE(width_reaches(true));
  RequestMaximised(input, window, 1, 1);
  ASSERT_TRUE(width_reaches(false));
  for (const unsigned long key : {XK_d, XK_c, XK_f, XK_v}) PressKeysym(input, window, key);
  Pump(100);
  EXPECT_FLOAT_EQ(form->FAperture, 45);

  const WindowGeometry g = GeometryOf(input, window);
  ExpectMovesReadTogetherTurnEachByItsOwn(*form, input, g.x + 500, g.y + 400);
}

TEST_F(InputTest, DragThatLeavesTheWindowKeepsTurning) {
  form->ResizeClient(400, 300);
  Pump();
  for (int button : {1, 2, 3}) {
    SCOPED_TRACE(button);
    const float before = form->FRotY;
    MoveTo(200, 150);
    PressButton(input, button, true);
    Pump();
    for (int x = 210; x <= 800; x += 10) MoveTo(x, 150);  // far outside the 400 x 300 window
    PressButton(input, button, false);
    Pump();
    EXPECT_EQ(form->FRotY, before - 300);
  }
}

// The settings panel is a control of its own: a press on it is no press on the form, while a
// drag begun on the picture keeps turning over it. Hidden, it takes nothing.
TEST_F(InputTest, APressOnTheVisiblePanelTurnsNothing) {
  const int panel_y = 1024 - 41 / 2;
  auto drag_up_from_panel = [&](int button) {
    MoveTo(600, panel_y);
    PressButton(input, button, true);
    Pump();
    for (int y = panel_y - 4; y >= panel_y - 40; y -= 4) MoveTo(600, y);  // 40 up
    PressButton(input, button, false);
    Pump();
  };
  for (int button : {1, 3}) {
    SCOPED_TRACE(button);
    drag_up_from_panel(button);
    EXPECT_EQ(form->FRotX, 0);
    EXPECT_FALSE(form->HasCapture());
  }

  MoveTo(600, 900);
  PressButton(input, 1, true);
  Pump();
  for (int y = 910; y <= 1020; y += 10) MoveTo(600, y);  // onto the panel, 120 down
  PressButton(input, 1, false);
  Pump();
  EXPECT_EQ(form->FRotX, -60);

  Key('t');
  ASSERT_FALSE(form->GroupBox1.Visible());
  drag_up_from_panel(1);
  EXPECT_EQ(form->FRotX, -60 + 20);
}

// Alt with a letter is a system key, as Windows sends it to the menu's accelerators, and never
// reaches the key handler; Ctrl+Alt is how Windows types AltGr, whose characters do.
TEST_F(InputTest, AltWithALetterIsNoCharacter) {
  const KeyCode alt = XKeysymToKeycode(input, XK_Alt_L);
  ASSERT_NE(alt, 0);
  XTestFakeKeyEvent(input, alt, True, CurrentTime);
  {
    RecordingGL recording;
    Key('s');
    EXPECT_EQ(recording.Count("glViewport"), 0u);
  }
  XTestFakeKeyEvent(input, alt, False, CurrentTime);
  EXPECT_FALSE(form->FStereo);
  Key('d');
  EXPECT_EQ(form->FAperture, 46);

  // The states FLTK gives a key event: X's modifier bits, moved up 16.
  struct KeyState {
    const char* name;
    int state;
    bool reaches;
  };
  Fl_Window* window = fl_find(form->NativeId());
  ASSERT_NE(window, nullptr);
  for (const KeyState k :
       {KeyState{"Alt", FL_ALT, false}, KeyState{"Alt+Shift", FL_ALT | FL_SHIFT, false},
        KeyState{"Ctrl+Alt", FL_CTRL | FL_ALT, true},
        KeyState{"AltGr (Mod5)", Mod5Mask << 16, true}, KeyState{"none", 0, true}}) {
    SCOPED_TRACE(k.name);
    const float aperture = form->FAperture;
    for (const int event : {FL_KEYBOARD, FL_SHORTCUT}) {
      char text[] = "d";
      Fl::e_keysym = 'd';
      Fl::e_text = text;
      Fl::e_length = 1;
      Fl::e_state = k.state;
      RecordingGL recording;
      window->handle(event);
      EXPECT_EQ(recording.Count("glViewport"), k.reaches ? 1u : 0u);
    }
    EXPECT_EQ(form->FAperture, aperture + (k.reaches ? 2 : 0));
  }
  Fl::e_state = 0;
}

TEST_F(InputTest, KeysChangeTheCameraAndTheLabel) {
  for (int i = 0; i < 3; ++i) Key('d');
  Key('v');
  Key('v');
  Key('g');
  EXPECT_EQ(form->FAperture, 48);
  EXPECT_STREQ(form->Label1.Caption(), "Öffnung: 48.00° Augenabstand: 0.49 Zielweite 40.50");
  Key('r');
  EXPECT_STREQ(form->Label1.Caption(), "Öffnung: 45.00° Augenabstand: 0.50 Zielweite 40.00");
  // An upper-case letter changes nothing, but the resize and the label still run.
  {
    RecordingGL recording;
    Key('B');
    EXPECT_EQ(recording.Count("glViewport"), 1u);
  }
  EXPECT_EQ(form->FFocal, 40);
}

TEST_F(InputTest, SwitchesAnaglyphOnAndOffWithOnePixelBuffer) {
  Key('s');
  ASSERT_TRUE(form->FStereo);
  ASSERT_TRUE(form->FPixelBuffer);  // made by the key's resize, before any frame
  TPixelBuffer* buffer = form->FPixelBuffer.get();
  Image image = RenderAndCapture(*form);
  EXPECT_GT(FindBlob(image, RedOnly).count + FindBlob(image, CyanOnly).count, 1000);
  Key('s');
  EXPECT_FALSE(form->FStereo);
  image = RenderAndCapture(*form);
  EXPECT_EQ(FindBlob(image, RedOnly).count, 0);
  {
    // Back on: no second buffer, share or material set-up.
    RecordingGL recording;
    Key('s');
    EXPECT_EQ(recording.Count("glMaterialfv"), 0u);
    EXPECT_EQ(recording.Count("glGenTextures"), 0u);
  }
  EXPECT_EQ(form->FPixelBuffer.get(), buffer);
}

TEST_F(InputTest, PanelHidesAndShowsWithoutChangingTheProjection) {
  form->FOrbit = 10;  // the moving sphere low, behind the panel's place
  const auto projection = Matrix(GL_PROJECTION_MATRIX);
  Key('t');
  EXPECT_FALSE(form->GroupBox1.Visible());
  EXPECT_EQ(Matrix(GL_PROJECTION_MATRIX), projection);
  Image image = RenderAndCapture(*form);
  // Where the panel was, the picture shows: black background, no toolkit grey.
  EXPECT_TRUE(Black(image.at(1200, 1024 - 20)));
  Key('t');
  EXPECT_TRUE(form->GroupBox1.Visible());
  image = RenderAndCapture(*form);
  EXPECT_GT(Red(image.at(1200, 1024 - 20)), 150);
}

TEST_F(InputTest, TimerSpinsAndSwingsBetweenFrames) {
  form->Timer1.SetEnabled(true);
  Pump(300);
  form->Timer1.SetEnabled(false);
  EXPECT_GT(form->FRotY, 0);
  // Spin and orbit move in step: 0.5 degree and 0.1 per tick before the first turn.
  const long double ticks = form->FRotY / 0.5L;
  EXPECT_NEAR(static_cast<double>(form->FOrbit), static_cast<double>(15 - ticks * 0.1L), 1e-9);
}

}  // namespace
