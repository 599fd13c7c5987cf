/*
 * Turns pointer moves, timer ticks and character keys into new values; the state stays with the
 * caller. ApplyKey changes the camera itself but only reports the two toggles, leaving them to the
 * caller.
 */
#include "core/interaction.h"

// A move from 10 to 13 gives -1, and one from 10 to 11 gives 0.
int MouseTurn(int last, int now) { return (last - now) / 2; }

void TimerTick(float& rot_y, long double& orbit, long double& orbit_step) {
  rot_y += kSpinPerTick;
  orbit += orbit_step;
  // Tested after the step, so the value that turns the sphere is already past the bound.
  if (orbit < kOrbitNear) {
    // Assigned, not negated, so a value still past the bound at the next tick keeps heading back.
    // The starting step of -0.1 becomes 0.3 here.
    orbit_step = kOrbitTurnStep;
  } else if (orbit > kOrbitFar) {
    orbit_step = -kOrbitTurnStep;
  }
}

namespace {

constexpr long double kApertureStep = 1.0L;
constexpr long double kEyeSepStep = 0.005L;
constexpr long double kFocalStep = 0.5L;

void Step(float& value, long double step) { value = static_cast<float>(value + step); }

}  // namespace

KeyEffect ApplyKey(char key, StereoCamera& camera) {
  switch (key) {
    case 'b':
      Step(camera.focal, -kFocalStep);
      return KeyEffect::kCamera;
    case 'c':
      Step(camera.aperture, -kApertureStep);
      return KeyEffect::kCamera;
    case 'd':
      Step(camera.aperture, kApertureStep);
      return KeyEffect::kCamera;
    case 'f':
      Step(camera.eye_sep, kEyeSepStep);
      return KeyEffect::kCamera;
    case 'g':
      Step(camera.focal, kFocalStep);
      return KeyEffect::kCamera;
    case 'r':
      camera = kDefaultCamera;
      return KeyEffect::kCamera;
    case 's':
      return KeyEffect::kToggleStereo;
    case 't':
      return KeyEffect::kTogglePanel;
    case 'v':
      Step(camera.eye_sep, -kEyeSepStep);
      return KeyEffect::kCamera;
    default:
      return KeyEffect::kNone;
  }
}
