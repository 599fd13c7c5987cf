// The platform's share of the texts: printing numbers in the C locale, and the user's decimal
// separator (UserDecimalSeparator, declared in captions.h).
#pragma once

#include <cstddef>

// snprintf in the C locale, whatever locale the process is in; allocates nothing. (No format
// attribute: MinGW's GCC would check it against the Microsoft printf, which lacks %Lf, while
// the program runs MinGW's own, which has it.)
int FormatInCLocale(char* buf, std::size_t size, const char* format, ...);

// The user's separator as UserDecimalSeparator keeps it: room for any one character in UTF-8
// (a longer text is no separator), "." until a locale gives another.
struct DecimalSeparator {
  char text[8] = ".";
};
