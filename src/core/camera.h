// The camera maths of both projections: the centred one and the two off-axis eyes.
#pragma once

// The three values the keys change and the settings label shows.
struct StereoCamera {
  float aperture;  // degrees
  float eye_sep;
  float focal;
};

// What the viewer starts with and what "r" returns to.
inline constexpr StereoCamera kDefaultCamera{45.0f, 0.5f, 40.0f};
// The depth range of both projections.
inline constexpr float kZNear = 1.0f;
inline constexpr float kZFar = 100.0f;

struct FrustumTopResult {
  float top;    // half height of the near-plane window
  float ratio;  // near / focal
};

// top = tan(aperture / 2 in radians, rounded to float) * znear; ratio = znear / focal.
FrustumTopResult FrustumTop(float aperture, float znear, float focal);

struct Frustum {
  float left, right, bottom, top, znear, zfar;
};

// True when every bound is finite; a projection with a non-finite bound must not reach GL.
bool IsFinite(const Frustum& f);

// The centred projection for a client area of width x height, with the top of FrustumTop.
Frustum MonoFrustum(int width, int height, FrustumTopResult top, float znear, float zfar);

enum class Eye { kLeft, kRight };

// One eye's off-axis projection: the horizontal bounds shifted by 0.5 * eye_sep * top.ratio
// (znear / focal), right for the left eye and left for the right eye; the window's aspect for
// both eyes.
Frustum EyeFrustum(Eye eye, int width, int height, FrustumTopResult top, float znear, float zfar,
                   float eye_sep);

// Extended-precision degrees to radians, as the camera and the scene use it.
inline constexpr long double kRadiansPerDegree = 3.14159265358979323846264338327950288L / 180.0L;
