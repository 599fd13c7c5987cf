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

// The Wine server of a prefix held for one test (scripts/wine-run.sh --hold), on the display
// DISPLAY names: whatever server the prefix had ends first, as one from another test's display
// would carry its desktop here, and every program of the test meets this one, never one that
// is starting or ending between two of them. Released when the object goes, or, when the test
// process dies without that (killed outright), by a watcher of its own. Throws
// std::runtime_error when the server cannot be held.
class HeldWineServer {
 public:
  HeldWineServer(const std::string& wine_run, const std::string& prefix);
  ~HeldWineServer();
  HeldWineServer(const HeldWineServer&) = delete;
  HeldWineServer& operator=(const HeldWineServer&) = delete;

 private:
  std::string release_;
  int watch_ = -1;  // the pipe's end whose close tells the watcher to release
};

// Runs the probe through scripts/wine-run.sh in the Wine prefix given.
ProbeAnswer RunProbe(const std::string& wine_run, const std::string& prefix,
                     const std::string& probe, const std::string& command,
                     const std::string& argument);
