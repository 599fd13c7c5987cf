#include "core/camera.h"

#include <cmath>

// Camera values are floats; every step on them runs at extended precision and is rounded to
// float where it is stored.

FrustumTopResult FrustumTop(float aperture, float znear, float focal) {
  const float half = static_cast<float>(aperture / 2.0L * kRadiansPerDegree);
  const float top = static_cast<float>(std::tan(static_cast<long double>(half)) * znear);
  const float ratio = static_cast<float>(static_cast<long double>(znear) / focal);
  return {top, ratio};
}

bool IsFinite(const Frustum& f) {
  return std::isfinite(f.left) && std::isfinite(f.right) && std::isfinite(f.bottom) &&
         std::isfinite(f.top) && std::isfinite(f.znear) && std::isfinite(f.zfar);
}

namespace {

// A zero height gives an infinite (or, with a zero width, NaN) aspect; the traps are masked,
// and IsFinite lets the caller refuse the result.
float Aspect(int width, int height) {
  return static_cast<float>(static_cast<long double>(width) / height);
}

}  // namespace

Frustum MonoFrustum(int width, int height, FrustumTopResult t, float znear, float zfar) {
  const float aspect = Aspect(width, height);
  const float half_width = static_cast<float>(static_cast<long double>(aspect) * t.top);
  return {-half_width, half_width, -t.top, t.top, znear, zfar};
}

Frustum EyeFrustum(Eye eye, int width, int height, FrustumTopResult t, float znear, float zfar,
                   float eye_sep) {
  const float aspect = Aspect(width, height);
  const long double half_width = static_cast<long double>(aspect) * t.top;
  // The left eye sits at -eye_sep / 2, so its window on the near plane moves right to keep the
  // focal plane where the other eye sees it.
  const long double shift = 0.5L * eye_sep * t.ratio;
  const long double signed_shift = eye == Eye::kLeft ? shift : -shift;
  return {static_cast<float>(-half_width + signed_shift),
          static_cast<float>(half_width + signed_shift),
          -t.top,
          t.top,
          znear,
          zfar};
}
