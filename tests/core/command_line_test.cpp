/*
 * Runs ParseCommandLine over a table of argument lists and ParseColorMask over single strings.
 * Each row of the table becomes an argv behind a program name, and the stereo flag and both eye
 * masks are compared with what the row expects. The two tests differ on case: small colour letters
 * count through ParseCommandLine, while ParseColorMask by itself reads capitals only.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// Found by argument-dependent lookup, so failures print the channels.
void PrintTo(const TColorMask& m, std::ostream* out) {
  *out << "(R" << m.Red << " G" << m.Green << " B" << m.Blue << ")";
}

namespace {

constexpr TColorMask kNone{false, false, false};
constexpr TColorMask kAll{true, true, true};

struct CommandLineCase {
  const char* name;
  std::vector<const char*> args;  // without the program's name
  bool stereo;
  TColorMask left;
  TColorMask right;
};

// Shows a row by its name; GoogleTest would otherwise dump the struct's bytes.
void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }

class ParseCommandLineTable : public testing::TestWithParam<CommandLineCase> {};

TEST_P(ParseCommandLineTable, GivesModeAndMasks) {
  const CommandLineCase& c = GetParam();
  // Takes the place of argv[0], so a row's own arguments start at index 1 and NoArguments gives a
  // count of 1. No closing null pointer is added, which holds the parser to the count.
  std::vector<const char*> argv{"lorvane"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const CommandLine result = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(result.stereo, c.stereo);
  EXPECT_EQ(result.left_mask, c.left);
  EXPECT_EQ(result.right_mask, c.right);
}

// The NoArguments row spells these two masks out as literals, so a changed default fails there
// instead of moving along with the constants.
const TColorMask kCyan = kDefaultLeftMask;
const TColorMask kRed = kDefaultRightMask;

// The first letter after the dash picks the eye and only the letters after it are colours: -rgb
// sets the right mask to green and blue, and -RED leaves it empty, as E and D name no colour. When
// adding rows with escaped bytes, mind that a \x escape swallows every hex digit behind it; the
// letters that follow here, such as t, s and r, are none.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ParseCommandLineTable,
    testing::Values(
        CommandLineCase{"NoArguments", {}, false, {false, true, true}, {true, false, false}},
        CommandLineCase{"StereoUpper", {"-STEREO"}, true, kCyan, kRed},
        CommandLineCase{"StereoLower", {"-stereo"}, true, kCyan, kRed},
        CommandLineCase{"StereoMixed", {"-StErEo"}, true, kCyan, kRed},
        CommandLineCase{"OnlyPrefixOfStereo", {"-STEREOX"}, false, kCyan, kRed},
        CommandLineCase{"StereoWithoutDash", {"STEREO"}, false, kCyan, kRed},
        CommandLineCase{"LeftAloneIsBlack", {"-L"}, false, kNone, kRed},
        CommandLineCase{"RedPrefixNotCounted", {"-RED"}, false, kCyan, kNone},
        CommandLineCase{"LowerLettersCount", {"-L", "-lgb"}, false, {false, true, true}, kRed},
        CommandLineCase{"LeftAll", {"-Lrgb"}, false, kAll, kRed},
        CommandLineCase{"RightGreenBlue", {"-rgb"}, false, kCyan, {false, true, true}},
        CommandLineCase{"RepeatsAndOtherLetters", {"-LRxRg-"}, false, {true, true, false}, kRed},
        CommandLineCase{"SecondDashIsALetter", {"-L-R"}, false, {true, false, false}, kRed},
        CommandLineCase{"RightPrefixThenL", {"-rl"}, false, kCyan, kNone},
        CommandLineCase{"ShortAndUnknownIgnored",
                        {"", "-", "L", "R", "-X", "-x", "--L", "LRGB"},
                        false,
                        kCyan,
                        kRed},
        CommandLineCase{
            "LaterMaskReplacesWholeMask", {"-Lr", "-Lb"}, false, {false, false, true}, kRed},
        CommandLineCase{
            "NothingSwitchesStereoOff", {"-stereo", "-L", "-x", "-R"}, true, kNone, kNone},
        // Characters outside ASCII stay themselves, whatever ASCII letter they look like:
        // U+FF53 full-width s, U+FF0D full-width hyphen, U+FF2C full-width L, full-width r g b,
        // r and g with acute and b with stroke.
        CommandLineCase{"FullWidthS", {"-\xEF\xBD\x93tereo"}, false, kCyan, kRed},
        CommandLineCase{"FullWidthHyphen", {"\xEF\xBC\x8Dstereo"}, false, kCyan, kRed},
        CommandLineCase{"FullWidthL", {"-\xEF\xBC\xACrgb"}, false, kCyan, kRed},
        CommandLineCase{
            "FullWidthColours", {"-L\xEF\xBD\x92\xEF\xBD\x87\xEF\xBD\x82"}, false, kNone, kRed},
        CommandLineCase{"AccentedColours", {"-R\xC5\x95\xC7\xB5\xC6\x80"}, false, kCyan, kNone},
        CommandLineCase{"BothEyes",
                        {"-Rg", "-STEREO", "-Lr"},
                        true,
                        {true, false, false},
                        {false, true, false}}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

TEST(ParseColorMask, ReadsCapitalsFromTheThirdCharacterOn) {
  struct Case {
    const char* arg;
    TColorMask expected;
  };
  // The first two characters are skipped whatever they are: RGB yields blue alone, RG yields
  // nothing, and in "-L R" the blank is passed over and R counts.
  const Case cases[] = {
      {"", kNone},
      {"-L", kNone},
      {"RG", kNone},
      {"RGB", {false, false, true}},
      {"-LRGB", kAll},
      {"-Lrgb", kNone},
      {"-LBBB", {false, false, true}},
      {"-L R", {true, false, false}},
      {"-LG", {false, true, false}},
  };
  // The quotes keep the empty argument visible in a failure message.
  for (const Case& c : cases) EXPECT_EQ(ParseColorMask(c.arg), c.expected) << '"' << c.arg << '"';
}

}  // namespace
