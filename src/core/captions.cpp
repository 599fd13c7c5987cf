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

void SwapSeparator(char* begin, char* end, char decimal_separator) {
  if (decimal_separator == '.') return;
  for (char* p = begin; p < end; ++p)
    if (*p == '.') *p = decimal_separator;
}

}  // namespace

std::size_t FormatSettingsText(char* buf, std::size_t size, float aperture, float eye_sep,
                               float focal, char decimal_separator) {
  if (size == 0) return 0;
  // UTF-8 for the O with diaeresis and the degree sign, whatever the source's encoding.
  const int written = FormatInCLocale(buf, size,
                                      "\xC3\x96"
                                      "ffnung: %.2f\xC2\xB0 Augenabstand: %.2f Zielweite %.2f",
                                      static_cast<double>(aperture), static_cast<double>(eye_sep),
                                      static_cast<double>(focal));
  const std::size_t length = StoredLength(written, size);
  SwapSeparator(buf, buf + length, decimal_separator);
  return length;
}

std::size_t FormatRateCaption(char* buf, std::size_t size, long double rate, int triangles,
                              char decimal_separator) {
  if (size == 0) return 0;
  const int written =
      FormatInCLocale(buf, size, "%s - Lorvane [%.2Lf FPS %d TRIs]", kWebAddress, rate, triangles);
  const std::size_t length = StoredLength(written, size);
  // The web address keeps its dots; only the rate takes the user's separator.
  const std::size_t address_length = std::strlen(kWebAddress);
  if (length > address_length) SwapSeparator(buf + address_length, buf + length, decimal_separator);
  return length;
}

bool RateWindowClosed(std::uint32_t now, std::uint32_t start) { return now - start >= 500; }
