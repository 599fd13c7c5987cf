// The camera values the keys can reach, far past where their maths holds: aperture 0 and
// below, focal distance 0 and below, a negative eye separation, thousands of presses of each
// key, in mono and in stereo. No non-finite value may reach glFrustum; a projection that would
// hold one is not sent, and the flat frustum of aperture 0 is GL's to refuse.
#include <gtest/gtest.h>
// X11 after gtest: its None macro breaks gtest's headers.
#include <FL/Fl_Window.H>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/form_fixture.h"
#include "gl/gl_api.h"
#include "support/recording_gl.h"
#include "ui/application.h"

namespace {

constexpr int kPresses = 2000;
constexpr const char kCameraKeys[] = "bcdfgv";

void Press(TStereoForm& form, char key) { form.FormKeyPress(key); }

bool AllFinite(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

class CameraExtremes : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    form = GetParam() ? ShowForm({"-stereo"}) : ShowForm();
    ASSERT_TRUE(form->FReady);
    // A small window: thousands of frames are drawn below.
    form->ResizeClient(320, 240);
    Pump();
    ASSERT_EQ(form->ClientWidth(), 320);
    if (GetParam()) {
      ASSERT_TRUE(form->FPixelBuffer && form->FPixelBuffer->Complete());
    }
  }
  void TearDown() override {
    if (form) CloseForm(form);
  }
  std::unique_ptr<TStereoForm> form;
};

// Every press sends its projection: one in mono, both eyes' in stereo; only a focal distance
// of exactly 0 (no stereo frustum at all) sends none, and then for neither eye.
TEST_P(CameraExtremes, EveryFrustumSentIsFiniteAndOnlyAZeroFocalWithholdsIt) {
  const bool stereo = GetParam();
  for (const char key : std::string(kCameraKeys)) {
    SCOPED_TRACE(std::string("key ") + key);
    Press(*form, 'r');
    int withheld = 0;
    for (int i = 0; i < kPresses; ++i) {
      RecordingGL recording;
      Press(*form, key);
      const auto frustums = recording.Named("glFrustum");
      for (const GLCall& call : frustums) {
        ASSERT_TRUE(AllFinite(call.args))
            << "press " << i << ": aperture " << form->FAperture << ", eye separation "
            << form->FEyeSep << ", focal " << form->FFocal;
      }
      const bool zero_focal = stereo && form->FFocal == 0.0f;
      ASSERT_EQ(frustums.size(), zero_focal ? 0u : stereo ? 2u : 1u) << "press " << i;
      withheld += zero_focal;
    }
    // Down from 40 in steps of 0.5, the focal distance passes 0 exactly once.
    EXPECT_EQ(withheld, stereo && key == 'b' ? 1 : 0);
  }
}

std::array<float, 16> Projection() {
  std::array<float, 16> m{};
  gl::glGetFloatv(GL_PROJECTION_MATRIX, m.data());
  return m;
}

bool AllFinite(const std::array<float, 16>& m) {
  return std::all_of(m.begin(), m.end(), [](float v) { return std::isfinite(v); });
}

// On the real GL: the projections of both contexts stay finite however far the keys go, the
// frames keep coming, and GL refuses a projection only at an aperture of exactly 0, which the
// caption then names.
TEST_P(CameraExtremes, RealProjectionsStayFiniteAndOnlyApertureZeroIsAnError) {
  const bool stereo = GetParam();
  constexpr const char* kMarker = "no error";
  for (const char key : std::string(kCameraKeys)) {
    SCOPED_TRACE(std::string("key ") + key);
    Press(*form, 'r');
    bool saw_zero_aperture = false;
    for (int i = 1; i <= kPresses; ++i) {
      Press(*form, key);
      ASSERT_TRUE(AllFinite(Projection())) << "press " << i;
      if (stereo) {
        form->FPixelBuffer->MakeCurrent();
        const bool finite = AllFinite(Projection());
        form->FPixelBuffer->RestoreContext();
        ASSERT_TRUE(finite) << "left eye, press " << i;
      }
      const bool zero_aperture = form->FAperture == 0.0f;
      if (i % 250 != 0 && !zero_aperture) continue;
      // A frame, without a rate caption in it: the caption keeps the marker unless GL failed.
      form->SetCaption(kMarker);
      form->FFpsTick = Application::GetTickCount();
      form->RenderFrame();
      EXPECT_STREQ(form->Caption(), zero_aperture ? "invalid value" : kMarker)
          << "press " << i << ": aperture " << form->FAperture;
      saw_zero_aperture |= zero_aperture;
    }
    // 45 presses of "c" take the aperture from 45 degrees to exactly 0.
    EXPECT_EQ(saw_zero_aperture, key == 'c');
  }
  EXPECT_EQ(gl::glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Modes, CameraExtremes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Stereo" : "Mono"; });

}  // namespace
