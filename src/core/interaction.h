// What the mouse, the timer and the keys do to the viewer's values, without any window.
#pragma once

#include "core/camera.h"

// The turn, in whole degrees, for a pointer move from last to now: half the difference,
// truncated toward zero; the remainder is dropped, not carried.
int MouseTurn(int last, int now);

inline constexpr float kSpinPerTick = 0.5f;
inline constexpr long double kOrbitNear = 9.0L;
inline constexpr long double kOrbitFar = 60.0L;
inline constexpr long double kOrbitTurnStep = 0.3L;
// The moving sphere starts between the bounds, coming nearer.
inline constexpr long double kOrbitStart = 15.0L;
inline constexpr long double kOrbitStartStep = -0.1L;

// One 20 ms tick: the spin, then the orbit step at extended precision, then the turn tests.
void TimerTick(float& rot_y, long double& orbit, long double& orbit_step);

enum class KeyEffect { kNone, kCamera, kToggleStereo, kTogglePanel };

// Applies one character key; each camera step runs at extended precision and is rounded to
// the 32-bit field. Only the lower-case keys b c d f g r s t v have an effect.
KeyEffect ApplyKey(char key, StereoCamera& camera);
