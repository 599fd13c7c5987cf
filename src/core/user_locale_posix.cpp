// The locale on POSIX: the numbers are printed with the C locale in force on this thread only,
// and the user's separator is read from the environment into a locale object of our own, so
// the process's own locale is never switched.
#include <langinfo.h>
#include <locale.h>

#include <cstdarg>
#include <cstdio>

#include "core/captions.h"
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
