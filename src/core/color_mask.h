// The colour channels one eye's pass writes (glColorMask's first three), and each eye's default.
#pragma once

struct TColorMask {
  bool Red;
  bool Green;
  bool Blue;

  friend bool operator==(const TColorMask&, const TColorMask&) = default;
};

inline constexpr TColorMask kDefaultLeftMask{false, true, true};    // cyan
inline constexpr TColorMask kDefaultRightMask{true, false, false};  // red
