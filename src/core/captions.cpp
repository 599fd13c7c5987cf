#include "core/captions.h"

#include <cstring>

#include "core/user_locale.h"

// The numbers are always printed in the C locale and the user's separator swapped in
// afterwards, so the texts do not depend on whatever the process's own locale happens to be.

namespace {

// The length of the text that ended up in buf, after truncation.
std::size_t StoredLength(int written, std::size_t size) {
  if (written < 0 || size == 0) return 0;
  const std::size_t wanted = static_cast<std::size_t>(written);
  return wanted < size ? wanted : size - 1;
}

// Puts the separator in place of every '.' of buf from `from` on, in place, and returns the
// new length: the text grows where the separator has more than one byte, and it is cut where
// it no longer fits in size, before any separator that would be split.
std::size_t SwapSeparator(char* buf, std::size_t size, std::size_t from, std::size_t length,
                          const char* separator) {
  const std::size_t width = std::strlen(separator);
  if (width == 1 && separator[0] == '.') return length;
  // Where the text ends once swapped, and how much of the old text that keeps.
  std::size_t kept = from, grown = from;
  for (; kept < length; ++kept) {
    const std::size_t piece = buf[kept] == '.' ? width : 1;
    if (grown + piece > size - 1) break;
    grown += piece;
  }
  // Backwards, so that nothing is overwritten before it is moved.
  std::size_t to = grown;
  for (std::size_t i = kept; i-- > from;) {
    if (buf[i] == '.') {
      to -= width;
      std::memcpy(buf + to, separator, width);
    } else {
      buf[--to] = buf[i];
    }
  }
  buf[grown] = '\0';
  return grown;
}

}  // namespace

std::size_t FormatSettingsText(char* buf, std::size_t size, float aperture, float eye_sep,
                               float focal, const char* decimal_separator) {
  if (size == 0) return 0;
  // UTF-8 for the O with diaeresis and the degree sign, whatever the source's encoding.
  const int written = FormatInCLocale(buf, size,
                                      "\xC3\x96"
                                      "ffnung: %.2f\xC2\xB0 Augenabstand: %.2f Zielweite %.2f",
                                      static_cast<double>(aperture), static_cast<double>(eye_sep),
                                      static_cast<double>(focal));
  return SwapSeparator(buf, size, 0, StoredLength(written, size), decimal_separator);
}

std::size_t FormatRateCaption(char* buf, std::size_t size, long double rate, int triangles,
                              const char* decimal_separator) {
  if (size == 0) return 0;
  const int written =
      FormatInCLocale(buf, size, "%s - Lorvane [%.2Lf FPS %d TRIs]", kWebAddress, rate, triangles);
  const std::size_t length = StoredLength(written, size);
  // The web address keeps its dots; only the rate takes the user's separator.
  const std::size_t address_length = std::strlen(kWebAddress);
  if (length <= address_length) return length;
  return SwapSeparator(buf, size, address_length, length, decimal_separator);
}

bool RateWindowClosed(std::uint32_t now, std::uint32_t start) { return now - start >= 500; }
