// The platform's share of the texts: printing numbers in the C locale, and the user's decimal
// separator; one file per platform (user_locale_posix.cpp, user_locale_win32.cpp).
#pragma once

#include <cstddef>

// snprintf in the C locale, whatever locale the process is in; allocates nothing. (No format
// attribute: MinGW's GCC would check it against the Microsoft printf, which lacks %Lf, while
// the program runs MinGW's own, which has it.)
int FormatInCLocale(char* buf, std::size_t size, const char* format, ...);

// The decimal separator of the user's numeric locale (LC_ALL, LC_NUMERIC, LANG on Linux; the
// user locale on Windows), read without switching the process's own C locale, once; UTF-8 of
// one byte or more (U+066B in Pashto); "." where the locale is unknown.
const char* UserDecimalSeparator();

// The user's separator as UserDecimalSeparator keeps it: room for any one character in UTF-8
// (a longer text is no separator), "." until a locale gives another.
struct DecimalSeparator {
  char text[8] = ".";
};
