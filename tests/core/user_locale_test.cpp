// The user's decimal separator as a process started under each locale environment sees it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "locale_child.h"

namespace {

// UserDecimalSeparator reads the locale once per process, so each row runs in a child.
struct LocaleCase {
  const char* name;
  std::vector<std::string> environment;
  std::string separator;
};

void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kMissingLocale = "xx_XX.UTF-8";

class UserLocale : public testing::TestWithParam<LocaleCase> {};

TEST_P(UserLocale, SeparatorReachesTheTextsButNotTheProcessLocale) {
  const LocaleCase& c = GetParam();
  for (const std::string& entry : c.environment) {
    const std::string locale = entry.substr(entry.find('=') + 1);
    if (locale == kMissingLocale) {
      ASSERT_FALSE(LocaleInstalled(kMissingLocale)) << locale << " was meant not to exist";
    } else {
      ASSERT_TRUE(LocaleInstalled(locale.c_str()))
          << "the locale " << locale << " is missing on this machine, so this row cannot be "
          << "checked; generate it with locale-gen (the project's setup does)";
    }
  }

  const ChildOutput child = RunTextsChild(c.environment);
  ASSERT_EQ(child.exit_status, 0);
  ASSERT_EQ(child.lines.size(), 3u);
  const std::string& s = c.separator;
  EXPECT_EQ(child.lines[0], kOUmlaut + "ffnung: 45" + s + "00" + kDegree + " Augenabstand: 0" + s +
                                "50 Zielweite 40" + s + "00");
  EXPECT_EQ(child.lines[1], "https://lorvane.org - Lorvane [0" + s + "00 FPS 100864 TRIs]");
  // Reading the user's separator must not switch the process out of the C locale.
  EXPECT_EQ(child.lines[2], "0.50");
}

INSTANTIATE_TEST_SUITE_P(
    Environments, UserLocale,
    testing::Values(
        LocaleCase{"None", {}, "."}, LocaleCase{"AllC", {"LC_ALL=C"}, "."},
        LocaleCase{"AllGerman", {"LC_ALL=de_DE.UTF-8"}, ","},
        LocaleCase{"LangGerman", {"LANG=de_DE.UTF-8"}, ","},
        LocaleCase{"NumericGerman", {"LANG=C.UTF-8", "LC_NUMERIC=de_DE.UTF-8"}, ","},
        LocaleCase{"NumericOverridesLang", {"LANG=de_DE.UTF-8", "LC_NUMERIC=C"}, "."},
        LocaleCase{"AllOverridesNumeric", {"LC_ALL=C.UTF-8", "LC_NUMERIC=de_DE.UTF-8"}, "."},
        LocaleCase{"Missing", {"LC_ALL=xx_XX.UTF-8"}, "."},
        // U+066B, two bytes in UTF-8.
        LocaleCase{"AllPashto", {"LC_ALL=ps_AF.UTF-8"}, "\xD9\xAB"},
        LocaleCase{"NumericPashto", {"LANG=de_DE.UTF-8", "LC_NUMERIC=ps_AF.UTF-8"}, "\xD9\xAB"}),
    [](const testing::TestParamInfo<LocaleCase>& info) { return info.param.name; });

}  // namespace
