/*
 * Picks a pixel format by filtering, then ranking: ChooseClosestFormat drops the formats that fail
 * the hard constraints, has ScoreOf rate the others and keeps the lowest Score.
 */
#include "core/pixel_format.h"

namespace {

bool MeetsHardConstraints(const FormatWish& wish, const FormatDescription& f) {
  return f.rgba && f.draw_to_window && !f.stereo && f.double_buffer == wish.double_buffer &&
         f.level == wish.level && (wish.visual_depth == 0 || f.visual_depth == wish.visual_depth);
}

long Square(int wished, int offered) {
  const long d = static_cast<long>(wished) - offered;
  return d * d;
}

// Compared field by field, not as a sum: missing 0 with color 64 beats missing 1 with color 0.
struct Score {
  int missing = 0;
  long color = 0;
  long extra = 0;
  bool operator<(const Score& o) const {
    if (missing != o.missing) return missing < o.missing;
    if (color != o.color) return color < o.color;
    return extra < o.extra;
  }
};

Score ScoreOf(const FormatWish& wish, const FormatDescription& f) {
  Score s;
  s.missing += wish.depth_bits > 0 && f.depth_bits == 0;
  s.missing += wish.stencil_bits > 0 && f.stencil_bits == 0;
  s.missing += wish.accum_bits > 0 && f.accum_bits == 0;
  // Each aux buffer short counts by itself: 2 wished and 0 offered adds 2. A surplus costs only in
  // extra.
  if (f.aux_buffers < wish.aux_buffers) s.missing += wish.aux_buffers - f.aux_buffers;
  s.color = Square(wish.color_bits, f.color_bits);
  // Samples are measured against 0, so a 4-sample format pays 16 and loses to an otherwise equal
  // one without samples.
  s.extra = Square(wish.depth_bits, f.depth_bits) + Square(wish.stencil_bits, f.stencil_bits) +
            Square(wish.accum_bits, f.accum_bits) + Square(wish.aux_buffers, f.aux_buffers) +
            Square(0, f.samples);
  return s;
}

}  // namespace

int ChooseClosestFormat(const FormatWish& wish, const FormatDescription* formats,
                        std::size_t count) {
  int best = -1;
  Score best_score;
  for (std::size_t i = 0; i < count; ++i) {
    if (!MeetsHardConstraints(wish, formats[i])) continue;
    const Score score = ScoreOf(wish, formats[i]);
    // best_score starts as all zeros, which no score can undercut, so the first candidate is taken
    // without comparing.
    if (best < 0 || score < best_score) {
      best = static_cast<int>(i);
      best_score = score;
    }
  }
  return best;
}

int ColorBitsForScreenDepth(int screen_bits) {
  if (screen_bits < 16) return 16;
  if (screen_bits == 24) return 32;
  return screen_bits;
}
