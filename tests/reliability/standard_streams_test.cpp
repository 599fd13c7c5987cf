// The viewer binary started as a launcher may start it: standard error closed (`2>&-`), or a
// pipe whose reader has gone. Its failures still end as they end with standard error open.
#include <gtest/gtest.h>
// X11 after gtest: its None macro breaks gtest's headers.
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/private_x_server.h"
#include "support/test_folder.h"
#include "support/viewer_process.h"

namespace {

// Runs the viewer with standard error closed.
const std::vector<std::string> kStderrClosed = {"sh", "-c", "exec \"$0\" \"$@\" 2>&-"};

TEST(ClosedStandardError, AnEightBitScreenStillShowsTheErrorBoxAndExitsZero) {
  PrivateXServer server("640x480x8");
  server.MakeDefault();
  XConnection dpy;
  ViewerProcess viewer({}, {}, kStderrClosed);
  const Window box = WaitForWindow(dpy, viewer, "Fehler", kEventLimit);
  ASSERT_NE(box, 0u) << "status " << viewer.WaitExit(std::chrono::milliseconds(0));
  ASSERT_TRUE(WaitUntil([&] { return GeometryOf(dpy, box).mapped; }, kEventLimit));
  PressKeysym(dpy, box, XK_Return);
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 0);
}

// Xlib writes the server's refusal to descriptor 2: were that the connection's own socket,
// which the server has closed, the write would end the viewer with SIGPIPE.
TEST(ClosedStandardError, ARefusedConnectionExitsOne) {
  TestFolder folder;
  const std::string cookies = folder.path() + "/cookies";
  WriteCookieFile(cookies);
  PrivateXServer server("640x480x24", {"-auth", cookies});
  server.MakeDefault();
  ViewerProcess viewer({}, {"XAUTHORITY=" + folder.path() + "/none"}, kStderrClosed);
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 1) << "-1: ended by a signal";
}

// The exit status of the viewer started with standard error a pipe that no process reads from:
// its status, or 128 plus the signal that ended it.
int StatusWithStderrAPipeNobodyReads(const std::vector<std::string>& env) {
  const pid_t pid = fork();
  if (pid == 0) {
    int ends[2];
    if (pipe(ends) != 0) _exit(126);
    // This process held the only reading end.
    close(ends[0]);
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
    const std::string binary = ViewerBinary();
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, kEventLimit)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(StandardErrorAPipeNobodyReads, NoDisplayExitsOneNotBySigpipe) {
  EXPECT_EQ(StatusWithStderrAPipeNobodyReads({"DISPLAY="}), 1) << "141: SIGPIPE";
}

}  // namespace
