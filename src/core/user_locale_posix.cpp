// The locale on POSIX: the numbers are printed with the C locale in force on this thread only,
// and the user's separator is read from the environment into a locale object of our own, so
// the process's own locale is never switched.
#include <langinfo.h>
#include <locale.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/user_locale.h"

namespace {

locale_t CLocale() {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c_locale;
}

}  // namespace

int FormatInCLocale(char* buf, std::size_t size, const char* format, ...) {
  const locale_t c_locale = CLocale();
  const locale_t previous = c_locale ? uselocale(c_locale) : static_cast<locale_t>(0);
  std::va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(buf, size, format, args);
  va_end(args);
  if (previous) uselocale(previous);
  return written;
}

const char* UserDecimalSeparator() {
  static const DecimalSeparator separator = [] {
    DecimalSeparator found;
    // "" takes LC_ALL, LC_NUMERIC or LANG from the environment, as setlocale would, but into a
    // locale object of our own.
    const locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return found;
    const char* radix = nl_langinfo_l(RADIXCHAR, user);
    const std::size_t length = radix != nullptr ? std::strlen(radix) : 0;
    if (length > 0 && length < sizeof found.text) std::memcpy(found.text, radix, length + 1);
    freelocale(user);
    return found;
  }();
  return separator.text;
}
