#include "core/command_line.h"

#include <string>

TColorMask ParseColorMask(std::string_view Arg) {
  TColorMask mask{false, false, false};
  if (Arg.size() <= 2) return mask;
  // The option's own two characters ("-L", "-R") are never colour letters.
  for (char c : Arg.substr(2)) {
    if (c == 'R') mask.Red = true;
    if (c == 'G') mask.Green = true;
    if (c == 'B') mask.Blue = true;
  }
  return mask;
}

namespace {

// Only a to z: the command line may hold bytes of any encoding, and those stay as they are.
std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = AsciiUpper(argv[i]);
    if (arg == "-STEREO") {
      result.stereo = true;
    } else if (arg.starts_with("-L")) {
      result.left_mask = ParseColorMask(arg);
    } else if (arg.starts_with("-R")) {
      result.right_mask = ParseColorMask(arg);
    }
  }
  return result;
}
