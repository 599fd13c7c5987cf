// Windows programs under Wine, run from the Linux side of a test: the answers of
// tests/windows/win32_probe.exe, which reads what only Win32 knows.
#pragma once

#include <map>
#include <string>
#include <vector>

// The text in single quotes for sh, quotes inside it kept.
std::string Quoted(const std::string& text);

// What win32_probe.exe says: "name=value" lines, "child" lines in order, the rest as it stands.
struct ProbeAnswer {
  bool found = false;  // the probe ended with status 0
  std::map<std::string, std::string> values;
  std::vector<std::string> children;
  std::string text;
};

// Runs the probe through scripts/wine-run.sh in the Wine prefix given.
ProbeAnswer RunProbe(const std::string& wine_run, const std::string& prefix,
                     const std::string& probe, const std::string& command,
                     const std::string& argument);
