// The viewer form in stereo on a GLX without GLX_EXT_texture_from_pixmap: the left eye's pixel
// buffer cannot be had, so anaglyph frames show the right eye alone, and the viewer says why,
// once.
#include <gtest/gtest.h>
// X11 after gtest: its None macro breaks gtest's headers.
#include <FL/Fl_Window.H>

#include <chrono>
#include <regex>
#include <string>

#include "app/form_fixture.h"
#include "support/forwarding_layer.h"
#include "ui/application.h"
#include "ui/x11_display.h"

namespace {

constexpr const char* kReason = "GLX_EXT_texture_from_pixmap is not available";

// The real layer in every respect but one: off-screen buffers cannot be made here, as on a GLX
// that lacks the extension they are built on.
class NoOffscreenLayer : public ForwardingLayer {
 public:
  using ForwardingLayer::ForwardingLayer;

  bool ChoosePixelFormat(DeviceContext, const int*, const float*, unsigned, int*,
                         unsigned* count) override {
    ++choose_calls;
    if (count != nullptr) *count = 0;
    return false;
  }
  const char* OffscreenUnavailableReason() override { return kReason; }

  int choose_calls = 0;
};

bool HasGreenOrBlue(std::uint32_t p) { return Green(p) > 24 || Blue(p) > 24; }

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto i = text.find(part); i != std::string::npos; i = text.find(part, i + part.size())) ++n;
  return n;
}

// The picture above the settings panel.
int CountAbovePanel(const Image& image, bool (*test)(std::uint32_t)) {
  int n = 0;
  for (int y = 0; y < image.height - 41; ++y)
    for (int x = 0; x < image.width; ++x) n += test(image.at(x, y));
  return n;
}

TEST(OffscreenUnavailable, StereoShowsTheRightEyeAloneAndSaysWhyOnce) {
  NoOffscreenLayer layer(Layer());
  static const char* const kArgs[] = {"lorvane", "-stereo"};
  testing::internal::CaptureStderr();
  auto form = std::make_unique<TStereoForm>(layer, 2, kArgs);
  form->ShowMaximized();
  ASSERT_TRUE(form->FReady);
  ASSERT_TRUE(WaitUntil(
      [&] {
        Pump(10);
        const WindowGeometry g = GeometryOf(Application::Display(), form->NativeId());
        return g.mapped && g.width == 1280;
      },
      kEventLimit));
  ASSERT_TRUE(form->FPixelBuffer);
  EXPECT_FALSE(form->FPixelBuffer->Complete());

  // Frames through the viewer's own idle handler, resizes and anaglyph off and on: the buffer
  // is tried once and the reason said once, not per frame or per resize.
  const auto run_frames = [&](std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
      bool done = false;
      form->AppIdle(done);
      Pump(1);
    }
  };
  run_frames(std::chrono::milliseconds(700));
  for (const auto& [w, h] : {std::pair{800, 600}, std::pair{1280, 1024}}) {
    form->ResizeClient(w, h);
    Pump();
    run_frames(std::chrono::milliseconds(100));
  }
  for (int i = 0; i < 2; ++i) {
    char key = 's';
    form->FormKeyPress(key);
    run_frames(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(form->FStereo);

  form->FRotY = 0;
  const Image before = RenderAndCapture(*form);
  form->FRotY = 40;
  const Image after = RenderAndCapture(*form);
  const std::string said = testing::internal::GetCapturedStderr();

  // The right eye alone: the knots and spheres in red, nothing in green or blue.
  EXPECT_GT(CountAbovePanel(after, RedOnly), 20000);
  EXPECT_EQ(CountAbovePanel(after, HasGreenOrBlue), 0);
  // Still drawing: a turned scene is a new picture, and the rate caption came.
  EXPECT_NE(before.pixels, after.pixels);
  EXPECT_TRUE(std::regex_match(std::string(form->Caption()),
                               std::regex(R"(https://lorvane\.org - Lorvane \[.* FPS .*\])")))
      << form->Caption();

  EXPECT_EQ(layer.choose_calls, 1);
  EXPECT_EQ(Occurrences(said, "the pixel buffer for the left eye could not be built"), 1) << said;
  EXPECT_EQ(Occurrences(said, kReason), 1) << said;
  EXPECT_EQ(Occurrences(said, "No suitable pixelformat found"), 1) << said;
  for (const std::string& line : form->FPixelBuffer->Log())
    EXPECT_EQ(Occurrences(said, line), 1) << line;

  CloseForm(form);
}

}  // namespace
