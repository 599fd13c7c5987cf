// The texts as another process sees them under another locale: UserDecimalSeparator reads the
// locale once per process, so each locale needs a process of its own.
#pragma once

#include <string>
#include <vector>

// The two non-ASCII characters of the settings label, as UTF-8.
inline const std::string kOUmlaut = "\xC3\x96";
inline const std::string kDegree = "\xC2\xB0";

// Given as the only argument, it makes core_tests print the texts instead of running tests.
inline constexpr const char* kPrintTextsFlag = "--print-texts-for-environment-locale";

// The child's side: prints the settings label with the defaults, the rate caption for
// 0 FPS and 100864 triangles, and a plain printf of 0.5, one per line. Returns the exit status.
int PrintTextsForEnvironmentLocale();

// The parent's side, on POSIX, where a process's locale is its environment's.
struct ChildOutput {
  int exit_status = -1;
  std::vector<std::string> lines;
};

// Whether the C library knows the locale of that name.
bool LocaleInstalled(const char* name);

// Runs this executable with kPrintTextsFlag, with LANG, LC_ALL and LC_NUMERIC removed from the
// environment and the given "NAME=value" entries added.
ChildOutput RunTextsChild(const std::vector<std::string>& locale_environment);
