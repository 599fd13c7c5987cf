#include "core/captions.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The numbers are always printed in the C locale and the separator swapped in afterwards, so
// the texts do not depend on whatever the process's own locale happens to be.
locale_t CLocale() {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c_locale;
}

// snprintf with the C locale in force on this thread only; the process's locale is untouched.
__attribute__((format(printf, 3, 4))) int FormatInCLocale(char* buf, std::size_t size,
                                                          const char* format, ...) {
  const locale_t c_locale = CLocale();
  const locale_t previous = c_locale ? uselocale(c_locale) : static_cast<locale_t>(0);
  std::va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(buf, size, format, args);
  va_end(args);
  if (previous) uselocale(previous);
  return written;
}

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

char UserDecimalSeparator() {
  static const char separator = [] {
    // "" takes LC_ALL, LC_NUMERIC or LANG from the environment, as setlocale would, but into a
    // locale object of our own.
    const locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, user);
    // A separator of more than one byte cannot replace the '.' in place.
    const char found = radix != nullptr && radix[0] != '\0' && radix[1] == '\0' ? radix[0] : '.';
    freelocale(user);
    return found;
  }();
  return separator;
}
