/*
 * Feeds ChooseClosestFormat lists of made-up format descriptions and checks which index it picks,
 * so the ranking is tested without a display. Window and Format build the usual wish and a
 * matching offer, and With derives variants that differ in one property. A second test pins how
 * the screen's depth becomes the colour bits to ask for.
 */
#include "core/pixel_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The viewer's window on a 24-bit screen: double-buffered, 32 colour bits, 24 depth bits.
FormatWish Window() {
  // Fields not set here keep their defaults, so stencil, accumulation, aux buffers and samples
  // stay unasked.
  FormatWish wish;
  wish.double_buffer = true;
  wish.visual_depth = 24;
  wish.color_bits = 32;
  wish.depth_bits = 24;
  return wish;
}

// A double-buffered window format on a 24-bit visual with these sizes.
FormatDescription Format(int color, int depth, int stencil = 0, int accum = 0, int aux = 0,
                         int samples = 0) {
  FormatDescription f;
  f.double_buffer = true;
  f.visual_depth = 24;
  f.color_bits = color;
  f.depth_bits = depth;
  f.stencil_bits = stencil;
  f.accum_bits = accum;
  f.aux_buffers = aux;
  f.samples = samples;
  return f;
}

template <typename Change>
FormatDescription With(FormatDescription f, Change change) {
  // Changes the by-value copy, so the shared exact format stays intact from row to row.
  change(f);
  return f;
}

struct Case {
  std::string name;
  FormatWish wish;
  std::vector<FormatDescription> formats;
  // Index into formats, or -1 when none may be used.
  int chosen;
};

TEST(ChooseClosestFormat, HardConstraintsThenMissingBuffersThenSizes) {
  const FormatDescription exact = Format(32, 24);
  FormatWish sixteen = Window();
  sixteen.visual_depth = 16;
  sixteen.color_bits = 16;
  FormatWish with_aux = Window();
  with_aux.aux_buffers = 2;
  FormatWish with_stencil = Window();
  with_stencil.stencil_bits = 8;
  // The ranking has three stages. Formats that break a hard constraint drop out, then the fewest
  // missing buffers win, then the closest sizes, colour before depth. With two aux buffers wished,
  // offers of 0, 1 and 3 miss 2, 1 and 0, so the last wins despite its 16 colour bits. For 24
  // depth bits, 32 and 16 are both 8 away and the earlier one wins, while 20 is only 4 away and
  // beats 32. A 1-bit stencil counts as present even when 8 bits are wished.
  const std::vector<Case> cases = {
      {"nothing offered", Window(), {}, -1},
      {"the exact format", Window(), {Format(24, 16), exact, Format(32, 32)}, 1},
      {"single-buffered only",
       Window(),
       {With(exact, [](auto& f) { f.double_buffer = false; })},
       -1},
      {"the wished buffering beats the sizes",
       Window(),
       {With(exact, [](auto& f) { f.double_buffer = false; }), Format(16, 16, 8, 64, 4)},
       1},
      {"colour index, pixmap-only, stereo and overlay formats are out",
       Window(),
       {With(exact, [](auto& f) { f.rgba = false; }),
        With(exact, [](auto& f) { f.draw_to_window = false; }),
        With(exact, [](auto& f) { f.stereo = true; }), With(exact, [](auto& f) { f.level = 1; }),
        Format(24, 0)},
       4},
      {"a 32-bit visual is out, even with the exact sizes",
       Window(),
       {With(exact, [](auto& f) { f.visual_depth = 32; }), Format(24, 16)},
       1},
      {"no visual at all is out", Window(), {With(exact, [](auto& f) { f.visual_depth = 0; })}, -1},
      {"any visual when none is wished",
       [] {
         // A wished depth of 0 lifts the constraint on the visual, so the 32-bit visual refused
         // above is accepted here.
         FormatWish w = Window();
         w.visual_depth = 0;
         return w;
       }(),
       {With(exact, [](auto& f) { f.visual_depth = 32; })},
       0},
      // The driver offers no 24-bit depth buffer: the closest one serves.
      {"no 24-bit depth: 32 and 16 are as close, the first serves",
       Window(),
       {Format(32, 32), Format(32, 16)},
       0},
      {"no 24-bit depth: 20 is closer than 32", Window(), {Format(32, 32), Format(32, 20)}, 1},
      {"a missing depth buffer counts before any size",
       Window(),
       {Format(32, 0), Format(16, 16, 8, 64, 4)},
       1},
      {"a missing stencil buffer counts before the colour",
       with_stencil,
       {Format(32, 24, 0), Format(16, 24, 1)},
       1},
      {"each aux buffer short is one missing buffer",
       with_aux,
       {Format(32, 24, 0, 0, 0), Format(16, 24, 0, 0, 1), Format(16, 24, 0, 0, 3)},
       2},
      {"colour before depth", Window(), {Format(24, 24), Format(32, 16)}, 1},
      {"alpha counts in the colour size: 8/8/8/8 for 32 bits",
       Window(),
       {Format(24, 24), exact},
       1},
      {"a 16-bit screen takes 5/6/5", sixteen,
       [] {
         // Both offers get the wished 16-bit visual, so neither drops out early and the colour
         // size decides: 16 is exact, 32 is 16 too many.
         std::vector<FormatDescription> list = {Format(32, 24), Format(16, 24)};
         for (auto& f : list) f.visual_depth = 16;
         return list;
       }(),
       1},
      {"unasked stencil, accumulation, aux and samples cost",
       Window(),
       {Format(32, 24, 8), Format(32, 24, 0, 64), Format(32, 24, 0, 0, 1),
        Format(32, 24, 0, 0, 0, 4), exact},
       4},
      {"the smaller surplus wins", Window(), {Format(32, 24, 8), Format(32, 24, 0, 0, 1)}, 1},
      {"equals keep the platform's order", Window(), {exact, exact}, 0},
  };
  for (const Case& c : cases) {
    // The row without formats passes a count of 0 and expects -1.
    EXPECT_EQ(ChooseClosestFormat(c.wish, c.formats.data(), c.formats.size()), c.chosen) << c.name;
  }
}

TEST(ColorBitsForScreenDepth, AsksForAtLeastSixteenAndThirtyTwoForTwentyFour) {
  struct Case {
    int screen_bits;
    int expected;
  };
  // Depths below 16 are raised to 16, 24 becomes 32 to take in an alpha channel, and 30 passes
  // through unchanged.
  const Case cases[] = {{0, 16},  {1, 16},  {4, 16},  {8, 16}, {15, 16},
                        {16, 16}, {24, 32}, {30, 30}, {32, 32}};
  for (const Case& c : cases)
    EXPECT_EQ(ColorBitsForScreenDepth(c.screen_bits), c.expected) << c.screen_bits << " bits";
}

}  // namespace
