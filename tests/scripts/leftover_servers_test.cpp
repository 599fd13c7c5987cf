// A test process that dies, even killed outright where nothing of its own can clean up, leaves
// none of the X servers and window managers it started running: neither the tests' own
// (PrivateXServer, WindowManager) nor scripts/with_display.sh's Xvfb, and a Wine server it held
// (HeldWineServer) is released.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/private_x_server.h"
#include "support/shell.h"
#include "support/viewer_process.h"
#include "support/wine_programs.h"

namespace {

// The process is gone, or a zombie that no one has reaped yet: it runs no more.
bool Ended(pid_t pid) {
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

// The processes whose parent is the one given and whose name is the one given.
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...
    const std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    if (rest >> state >> ppid && ppid == parent && line.substr(open + 1, close - open - 1) == name)
      found.push_back(pid);
  }
  closedir(proc);
  return found;
}

// A child process running argv, its standard output a pipe read a line at a time, its standard
// input a pipe held open until Close().
class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return;
    std::vector<char*> args;
    for (std::string& s : argv) args.push_back(s.data());
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    close(in[0]);
    out_ = fdopen(out[0], "r");
    in_ = in[1];
  }
  ~Child() {
    Close();
    if (out_ != nullptr) fclose(out_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string ReadLine() {
    char line[256];
    if (out_ == nullptr || fgets(line, sizeof line, out_) == nullptr) return "";
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  pid_t pid() const { return pid_; }
  void Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void Close() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  int in_ = -1;
};

}  // namespace

// Run as this binary with --hold-servers: starts an Xvfb and openbox on it, says their process
// ids, and waits to be killed.
int HoldServers() {
  PrivateXServer server;
  WindowManager wm(server.display());
  std::printf("%d %d\n", static_cast<int>(server.pid()), static_cast<int>(wm.pid()));
  std::fflush(stdout);
  for (;;) pause();
}

// Run with --hold-wine WINE_RUN PREFIX: holds the prefix's Wine server, on an Xvfb of its own,
// says so, and waits to be killed.
int HoldWine(const char* wine_run, const char* prefix) {
  PrivateXServer server;
  server.MakeDefault();
  HeldWineServer held(wine_run, prefix);
  std::printf("held\n");
  std::fflush(stdout);
  for (;;) pause();
}

TEST(LeftoverServers, ATestProcessKilledOutrightReleasesTheWineServerItHeld) {
  Child holder({"/proc/self/exe", "--hold-wine", LORVANE_WINE_RUN, LORVANE_HELD_PREFIX});
  ASSERT_EQ(holder.ReadLine(), "held");
  // wineserver -w waits for the prefix's server to end: 124 is timeout's word for one still
  // there.
  const std::string wait = "WINEPREFIX=" + Quoted(LORVANE_HELD_PREFIX) + " timeout ";
  int status = 0;
  Shell(wait + "5 wineserver -w", &status);
  ASSERT_EQ(status, 124) << "the Wine server was not held";
  holder.Kill();
  Shell(wait + std::to_string(kEventLimit.count()) + " wineserver -w", &status);
  EXPECT_EQ(status, 0) << "the held Wine server stayed after its test process was killed";
}

TEST(LeftoverServers, ATestProcessKilledOutrightLeavesNeitherItsXvfbNorItsWindowManager) {
  Child holder({"/proc/self/exe", "--hold-servers"});
  std::istringstream pids(holder.ReadLine());
  int xvfb = 0, openbox = 0;
  ASSERT_TRUE(pids >> xvfb >> openbox) << "the child started no servers";
  ASSERT_FALSE(Ended(xvfb));
  ASSERT_FALSE(Ended(openbox));
  holder.Kill();
  EXPECT_TRUE(WaitUntil([&] { return Ended(xvfb); }, kEventLimit)) << "Xvfb " << xvfb << " left";
  EXPECT_TRUE(WaitUntil([&] { return Ended(openbox); }, kEventLimit))
      << "openbox " << openbox << " left";
}

TEST(LeftoverServers, WithDisplayKilledOutrightLeavesNoXvfb) {
  // The command says its display and waits for its input to close.
  Child script({"env", "-u", "DISPLAY", LORVANE_WITH_DISPLAY, "sh", "-c",
                "echo \"$DISPLAY\"; exec cat >/dev/null"});
  const std::string display = script.ReadLine();
  ASSERT_EQ(display.rfind(':', 0), 0u) << "with_display.sh gave no display: " << display;
  const std::vector<pid_t> servers = ChildrenNamed(script.pid(), "Xvfb");
  ASSERT_EQ(servers.size(), 1u) << "with_display.sh runs no Xvfb of its own";
  const pid_t xvfb = servers[0];
  script.Kill();
  script.Close();
  EXPECT_TRUE(WaitUntil([&] { return Ended(xvfb); }, kEventLimit)) << "Xvfb " << xvfb << " left";
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--hold-servers") == 0) return HoldServers();
  if (argc == 4 && std::strcmp(argv[1], "--hold-wine") == 0) return HoldWine(argv[2], argv[3]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
