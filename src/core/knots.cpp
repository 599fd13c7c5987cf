#include "core/knots.h"

#include <numbers>

Vec3 KnotPath[kKnotSegments + 1];
Vec3 KnotVertices[kKnotSegments + 1][kKnotSides + 1];
Vec3 KnotNormals[kKnotSegments + 1][kKnotSides + 1];

namespace {

constexpr double kPi = std::numbers::pi;
// One constant times the index, not a running sum, so that ring 500 lands back on ring 0 and
// position 32 back on position 0 without drift.
constexpr double kCurveStep = 2.0 * kPi / kKnotSegments;
constexpr double kRingStep = kPi / (kKnotSides / 2);
constexpr double kFourThirds = 4.0 / 3.0;

}  // namespace

void BuildKnot() {
  for (int i = 0; i <= kKnotSegments; ++i) {
    const double t = i * kCurveStep;
    double sin_t, cos_t, sin_tpi, cos_tpi, sin_2t, cos_2t, sin_3t, cos_3t, sin_4t, cos_4t;
    SinCos(t, sin_t, cos_t);
    SinCos(t + kPi, sin_tpi, cos_tpi);
    SinCos(2.0 * t, sin_2t, cos_2t);
    SinCos(3.0 * t, sin_3t, cos_3t);
    SinCos(4.0 * t, sin_4t, cos_4t);

    const Vec3 centre{static_cast<float>(kFourThirds * cos_tpi + 2.0 * cos_3t),
                      static_cast<float>(kFourThirds * sin_t + 2.0 * sin_3t),
                      static_cast<float>(sin_4t + sin_2t / 2.0)};
    KnotPath[i] = centre;

    // First derivative of the curve: the tangent.
    Vec3 tangent{static_cast<float>(-kFourThirds * sin_tpi - 6.0 * sin_3t),
                 static_cast<float>(kFourThirds * cos_t + 6.0 * cos_3t),
                 static_cast<float>(4.0 * cos_4t + cos_2t)};
    Normalize(tangent);

    // Second derivative: the bend. Left as it is, not made perpendicular to the tangent, so the
    // rings lean a little and the side vector is a little shorter than 1.
    Vec3 bend{static_cast<float>(-kFourThirds * cos_tpi - 18.0 * cos_3t),
              static_cast<float>(-kFourThirds * sin_t - 18.0 * sin_3t),
              static_cast<float>(-16.0 * sin_4t - 2.0 * sin_2t)};
    Normalize(bend);

    const Vec3 side = Cross(tangent, bend);

    for (int j = 0; j <= kKnotSides; ++j) {
      double sin_theta, cos_theta;
      SinCos(j * kRingStep, sin_theta, cos_theta);
      const Vec3 radial =
          side * static_cast<float>(cos_theta) + bend * static_cast<float>(sin_theta);
      KnotNormals[i][j] = radial;
      KnotVertices[i][j] = centre + kKnotTubeRadius * radial;
    }
  }
}

// Two triangles for each quad of every strip.
int KnotTriangleCount() { return 2 * kKnotSegments * kKnotSides; }
