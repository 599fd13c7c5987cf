// The texts the viewer shows: the window caption and the settings label, each with the decimal
// separator given (the user's: UserDecimalSeparator in user_locale.h).
#pragma once

#include <cstddef>
#include <cstdint>

// The one web address of the project; it begins both captions.
inline constexpr const char* kWebAddress = "https://lorvane.org";
inline constexpr const char* kInitialCaption = "https://lorvane.org - Lorvane";

// "Öffnung: 45.00° Augenabstand: 0.50 Zielweite 40.00" with the given decimal separator, a
// UTF-8 text of any length. Writes into buf (terminated unless size is 0) and returns the
// length of the text stored there, which a small buffer cuts short (never inside a
// separator); allocates nothing.
std::size_t FormatSettingsText(char* buf, std::size_t size, float aperture, float eye_sep,
                               float focal, const char* decimal_separator);

// "<web address> - Lorvane [<rate> FPS <tris> TRIs]", the rate with two decimals.
std::size_t FormatRateCaption(char* buf, std::size_t size, long double rate, int triangles,
                              const char* decimal_separator);

// True when the frame-rate window that began at the tick `start` has closed with a frame
// ending at `now`: 500 ms or more later, counted unsigned so that a wrap of the tick count
// still gives the true time.
bool RateWindowClosed(std::uint32_t now, std::uint32_t start);
