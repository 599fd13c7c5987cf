// The caption the viewer shows once it measures its frame rate.
#pragma once

#include <regex>
#include <string>

// "https://lorvane.org - Lorvane [<rate> FPS 100864 TRIs]", the rate with two decimals after
// one of the separators given (the user's decimal separator: "." for the C locale).
inline std::regex RateCaptionPattern(const std::string& separators) {
  return std::regex(R"(https://lorvane\.org - Lorvane \[[0-9]+[)" + separators +
                    R"(][0-9]{2} FPS 100864 TRIs\])");
}
