// The pixel format a window asks for: its colour bits for the screen's depth, and the closest
// format for the request by one scoring rule, among the formats a platform describes in these
// terms. The GLX layer chooses its window configs by it; WGL formats are chosen by Windows' own
// ChoosePixelFormat.
#pragma once

#include <cstddef>

// One format as the platform offers it.
struct FormatDescription {
  bool rgba = true;
  bool draw_to_window = true;
  bool double_buffer = false;
  bool stereo = false;
  int level = 0;         // 0: the main plane
  int visual_depth = 0;  // depth of the native visual it draws with; 0 when it has none
  int color_bits = 0;    // red + green + blue + alpha
  int depth_bits = 0;
  int stencil_bits = 0;
  int accum_bits = 0;  // all four channels together
  int aux_buffers = 0;
  int samples = 0;
};

// What a window asks for. A size of 0 asks for no such buffer.
struct FormatWish {
  bool double_buffer = true;
  int level = 0;
  int visual_depth = 0;  // 0: any
  int color_bits = 0;
  int depth_bits = 0;
  int stencil_bits = 0;
  int accum_bits = 0;
  int aux_buffers = 0;
};

// The index of the closest format, or -1 when none can draw the window at all. Hard
// constraints: RGBA, drawing to a window, mono, the wished buffering, level and visual depth.
// Among the rest, the fewest missing buffers (a wished depth, stencil or accumulation buffer
// that is absent, each aux buffer short) win; then the smallest squared difference of the
// colour size; then the smallest sum of squared differences of the depth, stencil,
// accumulation, aux and sample counts. Ties keep the platform's order.
int ChooseClosestFormat(const FormatWish& wish, const FormatDescription* formats,
                        std::size_t count);

// The colour depth to ask the context for, from the screen's bits per pixel: below 16 asks for
// 16, 24 asks for 32, anything else for itself.
int ColorBitsForScreenDepth(int screen_bits);
