/*
 * Drives the mouse, timer and keyboard rules as plain functions, without a window. MouseTurn maps
 * two positions to a turn, while TimerTick and ApplyKey change state that the caller owns and
 * passes in again. The tests therefore replay long runs of ticks or key presses and compare
 * exactly wherever rounding is part of the expected behaviour.
 */
#include "core/interaction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(MouseTurn, HalfTheMoveTowardZeroWithTheRemainderDropped) {
  struct Case {
    int last, now, turn;
  };
  // The turn is last minus now, halved as an integer: 0 to 3 gives -3 / 2 = -1, and 10 to 11 gives
  // -1 / 2 = 0.
  const Case cases[] = {
      {10, 11, 0}, {11, 10, 0}, {0, 3, -1},   {3, 0, 1},       {0, -3, 1},
      {-1, 2, -1}, {7, 7, 0},   {100, 0, 50}, {-40, -10, -15}, {5, 0, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MouseTurn(c.last, c.now), c.turn) << c.last << " -> " << c.now;
}

TEST(MouseTurn, ADragDoesNotCarryOddPixels) {
  struct Case {
    int pixels_per_event;
    int events;
    float total;
  };
  // Carried remainders would turn 1-pixel steps by 5 and 3-pixel steps by 6.
  const Case cases[] = {{1, 10, 0.0f}, {-1, 10, 0.0f}, {3, 4, -4.0f}, {-3, 4, 4.0f}, {2, 5, -5.0f}};
  for (const Case& c : cases) {
    float rot = 0.0f;
    int last = 200;
    for (int e = 0; e < c.events; ++e) {
      const int now = last + c.pixels_per_event;
      // Each event starts from the previous position, so its odd pixel is lost: four moves of 3
      // turn by -1 each, -4 in all.
      rot += MouseTurn(last, now);
      last = now;
    }
    EXPECT_EQ(rot, c.total) << c.events << " moves of " << c.pixels_per_event;
  }
}

TEST(TimerTick, OrbitSwingsBetweenItsBoundsFromTheStartValues) {
  struct Turn {
    int tick;
    long double low, high;  // where the orbit lies on that tick
    long double new_step;
  };
  // The extended 0.1 is a little more than 0.1, so the first turn lands a hair under 9.
  const std::vector<Turn> expected = {
      {60, 9.0L - 1e-15L, 9.0L, kOrbitTurnStep}, {231, 60.29L, 60.31L, -kOrbitTurnStep},
      {402, 8.9L, 9.0L, kOrbitTurnStep},         {573, 60.29L, 60.31L, -kOrbitTurnStep},
      {744, 8.9L, 9.0L, kOrbitTurnStep},         {915, 60.29L, 60.31L, -kOrbitTurnStep},
      {1086, 8.9L, 9.0L, kOrbitTurnStep},        {1257, 60.29L, 60.31L, -kOrbitTurnStep},
  };
  // These three values are the whole state; every tick reads and updates them in place.
  float rot_y = 0.0f;
  long double orbit = kOrbitStart;
  long double step = kOrbitStartStep;
  std::size_t next = 0;
  for (int tick = 1; tick <= 1300; ++tick) {
    const long double step_before = step;
    TimerTick(rot_y, orbit, step);
    // One tick before the second turn the orbit is still a hair under 60, so the step must hold.
    // The next tick adds 0.3, reaches about 60.3 and turns. From there each sweep covers about
    // 51.3 in 171 ticks.
    if (tick == 230) {
      EXPECT_LT(orbit, 60.0L);
      EXPECT_GT(orbit, 60.0L - 1e-15L);
    }
    // Only ticks that change the step are compared with the table.
    if (step == step_before) continue;
    // Has to stop the test here, since the next line indexes the table.
    ASSERT_LT(next, expected.size()) << "an extra turn on tick " << tick;
    const Turn& turn = expected[next++];
    EXPECT_EQ(tick, turn.tick);
    EXPECT_GT(orbit, turn.low) << "tick " << tick;
    EXPECT_LT(orbit, turn.high) << "tick " << tick;
    EXPECT_EQ(step, turn.new_step) << "tick " << tick;
  }
  // Catches turns that never came; the loop alone notices only extra or misplaced ones.
  EXPECT_EQ(next, expected.size());
  // Half a unit per tick is exact in a float, so 1300 ticks give exactly 650.
  EXPECT_EQ(rot_y, 650.0f);
}

TEST(TimerTick, TurnsOnlyStrictlyPastABound) {
  struct Case {
    long double orbit, step;
    long double orbit_after, step_after;
  };
  // The bound is tested after the step is added: 60.0 + 0.5 = 60.5 turns, while 59.5 + 0.5 = 60.0
  // does not. All these numbers are exact in binary, so EXPECT_EQ is fair.
  const Case cases[] = {
      {9.5L, -0.5L, 9.0L, -0.5L},             // exactly on the near bound: no turn
      {59.5L, 0.5L, 60.0L, 0.5L},             // exactly on the far bound: no turn
      {9.25L, -0.5L, 8.75L, kOrbitTurnStep},  // past the near bound
      {60.0L, 0.5L, 60.5L, -kOrbitTurnStep},  // past the far bound
      {5.0L, 0.25L, 5.25L, kOrbitTurnStep},   // still below: the step is set again
      {30.0L, -0.25L, 29.75L, -0.25L},        // in between: unchanged
  };
  for (const Case& c : cases) {
    float rot_y = 10.0f;
    long double orbit = c.orbit;
    long double step = c.step;
    TimerTick(rot_y, orbit, step);
    EXPECT_EQ(orbit, c.orbit_after) << "from " << static_cast<double>(c.orbit);
    EXPECT_EQ(step, c.step_after) << "from " << static_cast<double>(c.orbit);
    EXPECT_EQ(rot_y, 10.5f);
  }
}

// Works on its own copy of the camera and returns it, so a run can continue from an earlier
// result.
StereoCamera Pressed(char key, int times, StereoCamera camera = kDefaultCamera) {
  for (int i = 0; i < times; ++i) ApplyKey(key, camera);
  return camera;
}

bool Same(const StereoCamera& a, const StereoCamera& b) {
  return a.aperture == b.aperture && a.eye_sep == b.eye_sep && a.focal == b.focal;
}

TEST(ApplyKey, RepeatedStepsCollectTheRoundingOfEachStore) {
  struct Case {
    char key;
    int presses;
    StereoCamera expected;
  };
  const Case cases[] = {
      // The float just below the float nearest 0.55.
      {'f', 10, {45.0f, 0.54999995f, 40.0f}}, {'c', 45, {0.0f, 0.5f, 40.0f}},
      {'d', 3, {48.0f, 0.5f, 40.0f}},         {'b', 80, {45.0f, 0.5f, 0.0f}},
      {'g', 3, {45.0f, 0.5f, 41.5f}},         {'c', 50, {-5.0f, 0.5f, 40.0f}},  // no lower limit
  };
  for (const Case& c : cases) {
    const StereoCamera camera = Pressed(c.key, c.presses);
    EXPECT_EQ(camera.aperture, c.expected.aperture) << c.presses << " x " << c.key;
    EXPECT_EQ(camera.eye_sep, c.expected.eye_sep) << c.presses << " x " << c.key;
    EXPECT_EQ(camera.focal, c.expected.focal) << c.presses << " x " << c.key;
  }
  // Proves that the literal in the table is the neighbouring float and not merely another spelling
  // of 0.55.
  EXPECT_EQ(0.54999995f, std::nextafter(0.55f, 0.0f));
}

TEST(ApplyKey, EyeSeparationStepsDownPastZeroWithoutHittingIt) {
  // In exact arithmetic 100 steps of 0.005 would take 0.5 to zero. The rounding leaves a tiny
  // positive rest, so only the next press changes the sign.
  const StereoCamera after_100 = Pressed('v', 100);
  EXPECT_GT(after_100.eye_sep, 0.0f);
  // About 3.3e-7. Steps of the float nearest 0.005 would leave 3.35e-7 instead.
  EXPECT_FLOAT_EQ(after_100.eye_sep, 3.2957644e-7f);
  EXPECT_LT(Pressed('v', 1, after_100).eye_sep, 0.0f);
}

TEST(ApplyKey, ResetRestoresTheThreeCameraValues) {
  const StereoCamera moved{12.0f, -0.25f, 0.0f};
  StereoCamera camera = moved;
  EXPECT_EQ(ApplyKey('r', camera), KeyEffect::kCamera);
  EXPECT_TRUE(Same(camera, kDefaultCamera));
  EXPECT_EQ(kDefaultCamera.aperture, 45.0f);
  EXPECT_EQ(kDefaultCamera.eye_sep, 0.5f);
  EXPECT_EQ(kDefaultCamera.focal, 40.0f);
}

TEST(ApplyKey, EffectOfEveryCharacter) {
  // Differs from the defaults in all three values, so the reset key also has something visible to
  // change.
  const StereoCamera start{44.0f, 0.505f, 39.5f};
  // Covers all 256 values of a char, whether the platform's char is signed or not.
  for (int code = -128; code <= 127; ++code) {
    const char key = static_cast<char>(code);
    StereoCamera camera = start;
    const KeyEffect effect = ApplyKey(key, camera);
    switch (key) {
      case 'b':
      case 'c':
      case 'd':
      case 'f':
      case 'g':
      case 'r':
      case 'v':
        EXPECT_EQ(effect, KeyEffect::kCamera) << "key " << code;
        EXPECT_FALSE(Same(camera, start)) << "key " << code;
        break;
      case 's':
        EXPECT_EQ(effect, KeyEffect::kToggleStereo);
        EXPECT_TRUE(Same(camera, start));
        break;
      case 't':
        EXPECT_EQ(effect, KeyEffect::kTogglePanel);
        EXPECT_TRUE(Same(camera, start));
        break;
      default:  // upper case included
        EXPECT_EQ(effect, KeyEffect::kNone) << "key " << code;
        EXPECT_TRUE(Same(camera, start)) << "key " << code;
    }
  }
}

}  // namespace
