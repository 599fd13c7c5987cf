// The command line: "-STEREO", "-L<colours>", "-R<colours>", in any case.
#pragma once

#include <string_view>

#include "core/color_mask.h"

// Reads the colour letters R, G, B from the third character on; Arg is upper-cased already.
TColorMask ParseColorMask(std::string_view Arg);

struct CommandLine {
  bool stereo = false;
  TColorMask left_mask = kDefaultLeftMask;
  TColorMask right_mask = kDefaultRightMask;
};

// argv[0], the program's name, is not counted. Unknown arguments are ignored.
CommandLine ParseCommandLine(int argc, const char* const* argv);
