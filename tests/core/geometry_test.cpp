/*
 * Pins the vector helpers to values worked out by hand, including results stored back into an
 * operand.
 */
#include "core/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectEq(const Vec3& a, const Vec3& b) {
  EXPECT_FLOAT_EQ(a.x, b.x);
  EXPECT_FLOAT_EQ(a.y, b.y);
  EXPECT_FLOAT_EQ(a.z, b.z);
}

TEST(Geometry, CrossIsRightHandedAndSafeOverItsOperands) {
  ExpectEq(Cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
  ExpectEq(Cross({0, 1, 0}, {0, 0, 1}), {1, 0, 0});
  ExpectEq(Cross({0, 0, 1}, {1, 0, 0}), {0, 1, 0});

  const Vec3 a{1, 2, 3};
  const Vec3 b{-4, 0.5f, 2};
  // For x: 2 * 2 - 3 * 0.5 = 2.5. A result written before both operands were read would spoil the
  // later components.
  const Vec3 expected{2.5f, -14, 8.5f};
  Vec3 left = a;
  left = Cross(left, b);
  ExpectEq(left, expected);
  Vec3 right = b;
  right = Cross(a, right);
  ExpectEq(right, expected);
  Vec3 both = a;
  both = Cross(both, both);
  ExpectEq(both, {0, 0, 0});
}

TEST(Geometry, NormalizeKeepsTheDirection) {
  Vec3 v{3, 0, -4};
  Normalize(v);
  ExpectEq(v, {0.6f, 0, -0.8f});
  Vec3 w{0, 22, 15};
  Normalize(w);
  // 22 * 22 + 15 * 15 = 709.
  EXPECT_NEAR(w.y, 22 / std::sqrt(709.0), 1e-7);
  EXPECT_NEAR(w.z, 15 / std::sqrt(709.0), 1e-7);
}

TEST(Geometry, SinCosOfOneAngle) {
  for (double angle : {0.0, 0.5, 1.5707963267948966, 3.0, -2.0, 100.0}) {
    double s = 0, c = 0;
    SinCos(angle, s, c);
    // Exact equality: SinCos has to give the very doubles of std::sin and std::cos.
    EXPECT_EQ(s, std::sin(angle)) << angle;
    EXPECT_EQ(c, std::cos(angle)) << angle;
  }
}

}  // namespace
