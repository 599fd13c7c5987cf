/*
 * Checks the arithmetic of the viewing frustum for one eye in the middle and for a stereo pair.
 * FrustumTop yields a top bound and a near-over-focal ratio, which MonoFrustum and EyeFrustum both
 * take, so the cases share kTop and measure the eyes against the mono frustum. NdcX projects
 * points through the results to show what the sideways shift does on the screen. The last cases
 * feed in zeros and non-finite bounds to pin down what IsFinite turns away and what it lets
 * through.
 */
#include "core/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr float kAperture = kDefaultCamera.aperture;
constexpr float kFocal = kDefaultCamera.focal;
constexpr float kEyeSep = kDefaultCamera.eye_sep;
const FrustumTopResult kTop = FrustumTop(kAperture, kZNear, kFocal);

TEST(FrustumTop, DefaultsGiveTanOfHalfTheApertureAndNearOverFocal) {
  const FrustumTopResult r = FrustumTop(kAperture, kZNear, kFocal);
  EXPECT_NEAR(r.top, std::tan(std::numbers::pi / 8), 1e-7);
  EXPECT_NEAR(r.top, 0.414214, 1e-6);
  EXPECT_EQ(r.ratio, 0.025f);
  // The top scales with the near distance.
  EXPECT_NEAR(FrustumTop(kAperture, 2.0f, kFocal).top, 2 * r.top, 1e-6);
  EXPECT_EQ(FrustumTop(kAperture, 2.0f, kFocal).ratio, 0.05f);
}

// Where a point of the eye's own space lands on the screen, from -1 at the left to +1 at the
// right, under glFrustum's matrix.
double NdcX(const Frustum& f, double x, double z) {
  // Similar triangles carry the point onto the near plane; z is negative in front of the eye, so
  // -z is its distance.
  const double near_x = f.znear * x / -z;
  return (2 * near_x - (f.right + f.left)) / (f.right - f.left);
}

TEST(MonoFrustum, CentredOnTheAxisWithTheWindowsAspect) {
  const Frustum f = MonoFrustum(800, 600, kTop, kZNear, kZFar);
  const float top = kTop.top;
  EXPECT_EQ(f.top, top);
  EXPECT_EQ(f.bottom, -top);
  // 800 / 600 widens the top of about 0.414214 to a right bound of about 0.552285.
  EXPECT_FLOAT_EQ(f.right, 4.0f / 3.0f * top);
  EXPECT_EQ(f.left, -f.right);
  EXPECT_EQ(f.znear, kZNear);
  EXPECT_EQ(f.zfar, kZFar);
  EXPECT_TRUE(IsFinite(f));
}

TEST(EyeFrustum, EachEyeIsShiftedSoTheFocalPlaneLinesUp) {
  const Frustum mono = MonoFrustum(800, 600, kTop, kZNear, kZFar);
  const Frustum left = EyeFrustum(Eye::kLeft, 800, 600, kTop, kZNear, kZFar, kEyeSep);
  const Frustum right = EyeFrustum(Eye::kRight, 800, 600, kTop, kZNear, kZFar, kEyeSep);
  const double shift = 0.5 * kEyeSep * kZNear / kFocal;  // 0.00625

  // Both side bounds move by the same amount, so the frustum keeps its width and only goes off
  // axis.
  EXPECT_NEAR(left.left, mono.left + shift, 1e-7);
  EXPECT_NEAR(left.right, mono.right + shift, 1e-7);
  EXPECT_NEAR(right.left, mono.left - shift, 1e-7);
  EXPECT_NEAR(right.right, mono.right - shift, 1e-7);
  for (const Frustum* eye : {&left, &right}) {
    EXPECT_EQ(eye->bottom, mono.bottom);
    EXPECT_EQ(eye->top, mono.top);
    EXPECT_EQ(eye->znear, kZNear);
    EXPECT_EQ(eye->zfar, kZFar);
  }

  // The scene is moved by +eye_sep / 2 for the left eye and by -eye_sep / 2 for the right.
  const auto screen_x = [&](double x, double depth) {
    // For x = 0 at depth 40 the left eye sees the point at 0.25, which lands at 0.25 / 40 =
    // 0.00625 on the near plane: the middle of its shifted window, so 0 on the screen. The right
    // eye mirrors this.
    return std::pair{NdcX(left, x + kEyeSep / 2, -depth), NdcX(right, x - kEyeSep / 2, -depth)};
  };
  for (double x : {-3.0, 0.0, 2.0}) {
    const auto [at_focal_left, at_focal_right] = screen_x(x, kFocal);
    EXPECT_NEAR(at_focal_left, at_focal_right, 1e-6) << "x " << x;
    const auto [near_left, near_right] = screen_x(x, 10.0);
    // At depth 10 the same point lands at 0.025, right of the left window's middle, so the two
    // images cross and it appears in front of the screen.
    EXPECT_GT(near_left, near_right) << "x " << x;
    const auto [far_left, far_right] = screen_x(x, 80.0);
    // At depth 80 it lands at 0.003125, left of the middle, and the order reverses.
    EXPECT_LT(far_left, far_right) << "x " << x;
  }
}

TEST(EyeFrustum, NoEyeSeparationGivesTheMonoFrustumForBothEyes) {
  const Frustum mono = MonoFrustum(1280, 719, kTop, kZNear, kZFar);
  for (Eye eye : {Eye::kLeft, Eye::kRight}) {
    const Frustum f = EyeFrustum(eye, 1280, 719, kTop, kZNear, kZFar, 0.0f);
    EXPECT_EQ(f.left, mono.left);
    EXPECT_EQ(f.right, mono.right);
    EXPECT_EQ(f.bottom, mono.bottom);
    EXPECT_EQ(f.top, mono.top);
  }
}

TEST(Frustum, DegenerateInputs) {
  // A minimised window and a focal distance run down to 0 give bounds GL must not see.
  EXPECT_FALSE(IsFinite(MonoFrustum(800, 0, kTop, kZNear, kZFar)));
  // In floating point 0 / 0 is NaN where 800 / 0 is infinite; IsFinite has to turn down both.
  EXPECT_FALSE(IsFinite(MonoFrustum(0, 0, kTop, kZNear, kZFar)));
  for (Eye eye : {Eye::kLeft, Eye::kRight}) {
    EXPECT_FALSE(IsFinite(EyeFrustum(eye, 800, 0, kTop, kZNear, kZFar, kEyeSep)));
    EXPECT_FALSE(IsFinite(
        EyeFrustum(eye, 800, 600, FrustumTop(kAperture, kZNear, 0.0f), kZNear, kZFar, kEyeSep)));
    // No eye separation does not rescue a focal distance of 0: an infinite ratio times 0 is NaN.
    EXPECT_FALSE(IsFinite(
        EyeFrustum(eye, 800, 600, FrustumTop(kAperture, kZNear, 0.0f), kZNear, kZFar, 0.0f)));
  }

  // An aperture of 0 is finite but flat; it is still handed on, and GL refuses it.
  const Frustum mono_flat = MonoFrustum(800, 600, FrustumTop(0.0f, kZNear, kFocal), kZNear, kZFar);
  const Frustum eye_flat =
      EyeFrustum(Eye::kLeft, 800, 600, FrustumTop(0.0f, kZNear, kFocal), kZNear, kZFar, kEyeSep);
  for (const Frustum* f : {&mono_flat, &eye_flat}) {
    EXPECT_TRUE(IsFinite(*f));
    EXPECT_EQ(f->bottom, f->top);
    EXPECT_EQ(f->top, 0.0f);
  }
  EXPECT_EQ(mono_flat.left, mono_flat.right);
  EXPECT_EQ(eye_flat.left, eye_flat.right);
  // With no width left, both sides collapse onto the eye's shift, 0.5 * 0.5 * 0.025.
  EXPECT_FLOAT_EQ(eye_flat.left, 0.00625f);
}

TEST(IsFinite, EveryBoundCounts) {
  const Frustum good = MonoFrustum(800, 600, kTop, kZNear, kZFar);
  ASSERT_TRUE(IsFinite(good));
  float Frustum::*const bounds[] = {&Frustum::left, &Frustum::right, &Frustum::bottom,
                                    &Frustum::top,  &Frustum::znear, &Frustum::zfar};
  for (float Frustum::*bound : bounds) {
    for (float bad : {INFINITY, -INFINITY, NAN}) {
      // Starts from a good copy each time, so a single bad bound has to be enough.
      Frustum f = good;
      f.*bound = bad;
      EXPECT_FALSE(IsFinite(f));
    }
  }
}

}  // namespace
