// Attribute names and values of the off-screen pixel-format, pbuffer and render-texture
// requests. The context layer translates them to its own platform's terms.
#pragma once

namespace pfa {

// Pixel format
inline constexpr int kSupportOpenGL = 0x2010;
inline constexpr int kDoubleBuffer = 0x2011;
inline constexpr int kColorBits = 0x2014;
inline constexpr int kAlphaBits = 0x201B;
inline constexpr int kDepthBits = 0x2022;
inline constexpr int kDrawToPbuffer = 0x202D;

// Pbuffer
inline constexpr int kPbufferWidth = 0x2034;
inline constexpr int kPbufferHeight = 0x2035;

// Render texture
inline constexpr int kTextureFormat = 0x2072;
inline constexpr int kTextureTarget = 0x2073;
inline constexpr int kTextureRGBA = 0x2076;
inline constexpr int kTexture2D = 0x207A;
inline constexpr int kFrontLeft = 0x2083;

}  // namespace pfa
