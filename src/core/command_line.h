// The command line: "-STEREO", "-L<colours>", "-R<colours>", in any case.
#pragma once

#include <string_view>

struct TColorMask {
  bool Red;
  bool Green;
  bool Blue;

  friend bool operator==(const TColorMask&, const TColorMask&) = default;
};

inline constexpr TColorMask kDefaultLeftMask{false, true, true};    // cyan
inline constexpr TColorMask kDefaultRightMask{true, false, false};  // red

// Reads the colour letters R, G, B from the third character on; Arg is upper-cased already.
TColorMask ParseColorMask(std::string_view Arg);

struct CommandLine {
  bool stereo = false;
  TColorMask left_mask = kDefaultLeftMask;
  TColorMask right_mask = kDefaultRightMask;
};

// argv[0], the program's name, is not counted. Unknown arguments are ignored.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The colour depth to ask the context for, from the screen's bits per pixel: below 16 asks for
// 16, 24 asks for 32, anything else for itself.
int ColorBitsForScreenDepth(int screen_bits);
