// The command line from arbitrary bytes: each NUL-separated piece is one argv entry, the first
// the program's name. Parsing must never fail, and what it reports must come from the
// arguments that can carry it: anaglyph only from one that upper-cases to exactly "-STEREO",
// each eye's colours only from the last "-L" / "-R" argument, from its third byte on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_line.h"

namespace {

// ASCII letters only: other bytes keep their value whatever encoding they belong to.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool UpperCasesTo(std::string_view arg, std::string_view upper) {
  if (arg.size() != upper.size()) return false;
  for (std::size_t i = 0; i < arg.size(); ++i)
    if (Upper(arg[i]) != upper[i]) return false;
  return true;
}

bool IsOption(std::string_view arg, char letter) {
  return arg.size() >= 2 && arg[0] == '-' && Upper(arg[1]) == letter;
}

// The mask an eye option gives: a colour is on when its letter, in either case, follows the
// option's two characters.
TColorMask MaskOf(std::string_view arg) {
  TColorMask mask{false, false, false};
  for (std::size_t i = 2; i < arg.size(); ++i) {
    mask.Red |= Upper(arg[i]) == 'R';
    mask.Green |= Upper(arg[i]) == 'G';
    mask.Blue |= Upper(arg[i]) == 'B';
  }
  return mask;
}

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = bytes.find('\0', start);
    pieces.emplace_back(bytes.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::vector<const char*> argv;
  for (const std::string& piece : pieces) argv.push_back(piece.c_str());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(pieces.size());

  const CommandLine parsed = ParseCommandLine(argc, argv.data());

  bool stereo = false;
  TColorMask left = kDefaultLeftMask;
  TColorMask right = kDefaultRightMask;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = pieces[static_cast<std::size_t>(i)];
    stereo |= UpperCasesTo(arg, "-STEREO");
    if (IsOption(arg, 'L')) left = MaskOf(arg);
    if (IsOption(arg, 'R')) right = MaskOf(arg);
  }
  Check(parsed.stereo == stereo);
  Check(parsed.left_mask == left);
  Check(parsed.right_mask == right);

  // The mask reader on its own, on any bytes at all (upper-cased, as its callers hand it).
  std::string upper(bytes);
  for (char& c : upper) c = Upper(c);
  Check(ParseColorMask(upper) == MaskOf(upper));
  return 0;
}
