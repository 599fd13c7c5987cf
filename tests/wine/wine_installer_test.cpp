// The Windows edition as a Windows user gets it, under Wine in a prefix of the tests' own: the
// installer run silently puts down the program, the copyright file, the changelog, the Start
// menu's two shortcuts and the uninstall entry; the installed lorvane.exe starts from its place
// with its rate caption; the silent uninstall leaves the prefix as it found it; the zip's
// lorvane.exe runs from any folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/private_x_server.h"
#include "support/rate_caption.h"
#include "support/shell.h"
#include "support/viewer_process.h"
#include "support/wine_programs.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const std::regex kRateCaption = RateCaptionPattern(".,");

const std::string kPrefix = LORVANE_INSTALLER_PREFIX;
const std::string kPackages = LORVANE_PACKAGES;
const std::string kPackage = std::string("Lorvane-") + LORVANE_VERSION + "-win64";
const std::string kInstallFolder = "C:\\Program Files\\Lorvane";
const std::string kMenuFolder =
    "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Lorvane";
const std::string kUninstallKey =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lorvane";

// The prefix's C: drive on this side.
fs::path DriveC() { return fs::path(kPrefix) / "drive_c"; }

fs::path OnDriveC(const std::string& windows_path) {
  std::string path = windows_path.substr(3);  // past "C:\"
  std::replace(path.begin(), path.end(), '\\', '/');
  return DriveC() / path;
}

std::string WineRun(const std::string& command) {
  return Quoted(LORVANE_WINE_RUN) + " " + Quoted(kPrefix) + " " + command;
}

std::string InPrefix(const std::string& command) {
  return "WINEPREFIX=" + Quoted(kPrefix) + " " + command;
}

ProbeAnswer Probe(const std::string& command, const std::string& argument) {
  return RunProbe(LORVANE_WINE_RUN, kPrefix, LORVANE_WINE_PROBE, command, argument);
}

// Every file and folder under the path, relative to it; symbolic links (the prefix's links into
// the home folder) are listed, not followed.
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> entries;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    entries.insert(it->path().lexically_relative(root).generic_string());
  }
  return entries;
}

// What the first has and the second has not.
std::vector<std::string> Difference(const std::set<std::string>& first,
                                    const std::set<std::string>& second) {
  std::vector<std::string> out;
  std::ranges::set_difference(first, second, std::back_inserter(out));
  return out;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    names.insert(entry.path().filename().string());
  return names;
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The prefix's registry as the Wine server keeps it in the prefix's files once every program has
// ended: the machine's (system.reg) and the user's (user.reg), the times at which keys were
// written left out, and the keys of the display devices, which Wine's display driver writes
// anew whenever a desktop starts: the display adapter's key of the display class (its driver
// date is the day's), the monitors of the monitor class with their devices and interfaces
// (Wine 10 adds a monitor when a program runs on another desktop than the last one's, as the
// installer does), the adapters' and monitors' device interfaces and the video keys. The
// installer touches none of them; the rest is as the programs left it.
std::string Registry() {
  // As the files write them, with each backslash doubled.
  static const char* const kDisplayKeys[] = {
      R"(\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318})",          // display adapters
      R"(\\Control\\Class\\{4D36E96E-E325-11CE-BFC1-08002BE10318})",          // monitors
      R"(\\Control\\DeviceClasses\\{E6F07B5F-EE97-4A90-B076-33F57BF4EAA7})",  // monitors
      R"(\\Control\\DeviceClasses\\{1CA05180-A699-450A-9A0C-DE4FBE3DDD89})",  // adapters
      R"(\\Control\\DeviceClasses\\{5B45201D-F2F2-4F3B-85BB-30FF1F953599})",  // adapters
      R"(\\Enum\\DISPLAY\\)",
      R"(\\Enum\\PCI\\)",
      R"(\\Control\\Video\\)",
  };
  std::string text;
  for (const char* hive : {"system.reg", "user.reg"}) {
    std::istringstream lines(FileText(fs::path(kPrefix) / hive));
    static const std::regex kKeyTime(R"(^(\[.*\]) [0-9]+$)");
    bool in_display_key = false;
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("#time=")) continue;
      line = std::regex_replace(line, kKeyTime, "$1");
      if (line.starts_with("[")) {
        in_display_key = false;
        for (const char* key : kDisplayKeys) in_display_key |= line.find(key) != std::string::npos;
      }
      if (in_display_key) continue;
      text += line + "\n";
    }
  }
  return text;
}

// The values of a key as `reg query` lists them: name to data; empty when the key is missing.
std::map<std::string, std::string> RegistryValues(const std::string& key) {
  std::map<std::string, std::string> values;
  const std::string out = Shell(WineRun("reg query " + Quoted(key) + " 2>/dev/null"));
  static const std::regex kValue(R"(^ +(\S+) +REG_[A-Z_]+ +(.*?)\r?$)");
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, kValue)) values[match[1]] = match[2];
  }
  return values;
}

// Until every program of the prefix, the Wine server's own included, has ended.
void WaitForPrefix() { Shell(InPrefix("wineserver -w 2>/dev/null")); }

class WineInstallerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Wine would add the shortcuts to this machine's own desktop menu too.
    setenv("WINEDLLOVERRIDES", "winemenubuilder.exe=d", 1);
  }

  void SetUp() override {
    // A Wine server of this prefix left from another display would carry its desktop there.
    Shell(InPrefix("wineserver -k 2>/dev/null"));
    WaitForPrefix();
    // The prefix is made once and kept, as the uninstall leaves it as it was; one that an
    // earlier run left with Lorvane installed is made anew.
    if (fs::exists(OnDriveC(kInstallFolder)) || fs::exists(OnDriveC(kMenuFolder))) {
      fs::remove_all(kPrefix);
    }
    if (!fs::exists(fs::path(kPrefix) / ".lorvane-ready")) {
      // Wine enters its display devices in the registry as its desktop first starts: a new
      // prefix gets them before the test's first look, from a program that asks for windows.
      Probe("window", "Lorvane");
      WaitForPrefix();
    }
    ASSERT_TRUE(fs::exists(fs::path(kPrefix) / "system.reg")) << "no Wine prefix at " << kPrefix;
  }

  void TearDown() override {
    Shell(InPrefix("wineserver -k 2>/dev/null"));
    WaitForPrefix();
  }

  // Starts the program under Wine and waits for its rate caption; closes it as its close
  // button does, and it ends with status 0.
  void RunUntilItsRateCaption(const std::string& program) {
    ViewerProcess viewer({}, {}, {LORVANE_WINE_RUN, kPrefix}, program);
    ProbeAnswer window;
    EXPECT_TRUE(WaitUntil(
        [&] {
          window = Probe("window", "Lorvane");
          return !viewer.Running() ||
                 (window.found && std::regex_match(window.values["caption"], kRateCaption));
        },
        seconds(60)))
        << window.values["caption"] << viewer.Stderr();
    ASSERT_TRUE(viewer.Running()) << viewer.Stderr();
    EXPECT_TRUE(Probe("close", "Lorvane").found);
    EXPECT_EQ(viewer.WaitExit(seconds(20)), 0) << viewer.Stderr();
  }

  struct DefaultXServer : PrivateXServer {
    DefaultXServer() { MakeDefault(); }
  };
  DefaultXServer server_;
};

TEST_F(WineInstallerTest, InstallsStartsAndUninstallsLeavingThePrefixAsItWas) {
  const std::set<std::string> files_before = Tree(DriveC());
  const std::string registry_before = Registry();

  int status = -1;
  Shell(WineRun(Quoted(kPackages + "/" + kPackage + ".exe") + " /S >/dev/null 2>&1"), &status);
  ASSERT_EQ(status, 0);

  // The program with the copyright file and the changelog, as text files for Notepad, and the
  // uninstaller.
  EXPECT_EQ(
      Names(OnDriveC(kInstallFolder)),
      (std::set<std::string>{"Uninstall.exe", "changelog.txt", "copyright.txt", "lorvane.exe"}));
  const std::string copyright = FileText(OnDriveC(kInstallFolder + "\\copyright.txt"));
  EXPECT_NE(copyright.find("Copyright: " LORVANE_COPYRIGHT "\r\n"), std::string::npos);
  EXPECT_NE(copyright.find("License: " LORVANE_LICENSE "\r\n"), std::string::npos);
  const std::string changelog = FileText(OnDriveC(kInstallFolder + "\\changelog.txt"));
  EXPECT_TRUE(changelog.starts_with("lorvane (" LORVANE_VERSION ") "));

  // Its version resource, from the project's version and the Debian package's settings.
  const std::string program = kInstallFolder + "\\lorvane.exe";
  const ProbeAnswer version = Probe("version", program);
  ASSERT_TRUE(version.found);
  const std::map<std::string, std::string> expected_version{
      {"fixed_file", LORVANE_VERSION ".0"},
      {"fixed_product", LORVANE_VERSION ".0"},
      {"CompanyName", LORVANE_VENDOR},
      {"FileDescription", LORVANE_DESCRIPTION},
      {"FileVersion", LORVANE_VERSION},
      {"InternalName", "lorvane"},
      {"LegalCopyright", "Copyright (C) " LORVANE_COPYRIGHT "; " LORVANE_LICENSE},
      {"OriginalFilename", "lorvane.exe"},
      {"ProductName", "Lorvane"},
      {"ProductVersion", LORVANE_VERSION}};
  EXPECT_EQ(version.values, expected_version);
  // Its manifest: the Windows versions it knows, DPI aware per monitor, the classic controls.
  const std::string manifest = Probe("manifest", program).text;
  for (const char* os :
       {"8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
        "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "35138b9a-5d96-4fbd-8e2d-a2440225f93a"}) {
    EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"{") + os + "}\"/>"), std::string::npos)
        << os;
  }
  EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
  EXPECT_EQ(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos) << manifest;

  // The Start menu of all users: the program and its anaglyph, both starting in its folder
  // with its icon.
  EXPECT_EQ(Names(OnDriveC(kMenuFolder)),
            (std::set<std::string>{"Lorvane.lnk", "Lorvane (Red-Cyan Anaglyph).lnk"}));
  for (const auto& [name, arguments] : {std::pair<std::string, std::string>{"Lorvane", ""},
                                        {"Lorvane (Red-Cyan Anaglyph)", "-stereo"}}) {
    const ProbeAnswer link = Probe("shortcut", kMenuFolder + "\\" + name + ".lnk");
    ASSERT_TRUE(link.found) << name;
    EXPECT_EQ(link.values.at("target"), program) << name;
    EXPECT_EQ(link.values.at("arguments"), arguments) << name;
    EXPECT_EQ(link.values.at("folder"), kInstallFolder) << name;
    EXPECT_EQ(link.values.at("icon"), program + ",0") << name;
    EXPECT_FALSE(link.values.at("comment").empty()) << name;
  }

  // The entry of "Apps & features".
  const std::map<std::string, std::string> entry = RegistryValues(kUninstallKey);
  EXPECT_EQ(entry.at("DisplayName"), "Lorvane");
  EXPECT_EQ(entry.at("DisplayVersion"), LORVANE_VERSION);
  EXPECT_EQ(entry.at("Publisher"), LORVANE_VENDOR);
  EXPECT_EQ(entry.at("DisplayIcon"), program + ",0");
  const std::string uninstaller = kInstallFolder + "\\Uninstall.exe";
  EXPECT_EQ(entry.at("UninstallString"), "\"" + uninstaller + "\"");
  EXPECT_EQ(entry.at("QuietUninstallString"), "\"" + uninstaller + "\" /S");
  EXPECT_EQ(entry.at("InstallLocation"), kInstallFolder);

  // Started from where the shortcut points.
  RunUntilItsRateCaption(program);

  // The uninstall as "Apps & features" runs it, silently. The uninstaller hands over to a copy
  // of itself in %TEMP% and returns; the copy's end is the prefix's programs' end.
  Shell(WineRun(Quoted(uninstaller) + " /S >/dev/null 2>&1"), &status);
  EXPECT_EQ(status, 0);
  WaitForPrefix();
  EXPECT_TRUE(RegistryValues(kUninstallKey).empty());
  // At most that copy and its folder are left, for Windows to remove as it next starts.
  const std::regex uninstaller_copy(R"(users/[^/]+/Temp/~nsu[0-9]+\.tmp(/Un\.exe)?)");
  for (const std::string& path : Difference(Tree(DriveC()), files_before))
    EXPECT_TRUE(std::regex_match(path, uninstaller_copy)) << "left: " << path;
  for (const std::string& path : Difference(files_before, Tree(DriveC())))
    ADD_FAILURE() << "gone: " << path;

  // After a restart nothing is left: the files as they were, and not a registry value changed.
  Shell(WineRun("wineboot -r >/dev/null 2>&1"));
  WaitForPrefix();
  const std::set<std::string> files_after = Tree(DriveC());
  EXPECT_EQ(Difference(files_after, files_before), std::vector<std::string>{});
  EXPECT_EQ(Difference(files_before, files_after), std::vector<std::string>{});
  const std::string registry_after = Registry();
  const auto [before, after] = std::ranges::mismatch(registry_before, registry_after);
  EXPECT_TRUE(registry_after == registry_before)
      << "first difference: "
      << registry_after.substr(registry_after.rfind('[', after - registry_after.begin()), 300)
      << "\nwhere it was: "
      << registry_before.substr(registry_before.rfind('[', before - registry_before.begin()), 300);
}

TEST_F(WineInstallerTest, TheZipsProgramRunsFromAnyFolder) {
  char folder_template[] = "/tmp/lorvane-zip-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const fs::path folder = fs::path(folder_template) / "any folder";
  fs::create_directories(folder);
  int status = -1;
  Shell("cd " + Quoted(folder.string()) + " && " + Quoted(LORVANE_CMAKE) + " -E tar xf " +
            Quoted(kPackages + "/" + kPackage + ".zip"),
        &status);
  EXPECT_EQ(status, 0);
  // One folder of the package's name, with the program and its two texts.
  EXPECT_EQ(Tree(folder),
            (std::set<std::string>{kPackage, kPackage + "/changelog.txt",
                                   kPackage + "/copyright.txt", kPackage + "/lorvane.exe"}));
  RunUntilItsRateCaption((folder / kPackage / "lorvane.exe").string());
  fs::remove_all(folder_template);
}

}  // namespace
