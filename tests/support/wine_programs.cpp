#include "support/wine_programs.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/shell.h"

std::string Quoted(const std::string& text) {
  std::string out = "'";
  // A quote cannot be escaped inside single quotes, so the text is closed, an escaped quote added
  // and the text reopened: it's becomes 'it'\''s'.
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

HeldWineServer::HeldWineServer(const std::string& wine_run, const std::string& prefix)
    : release_(Quoted(wine_run) + " " + Quoted(prefix) + " --release") {
  int status = -1;
  const std::string said = Shell(Quoted(wine_run) + " " + Quoted(prefix) + " --hold 2>&1", &status);
  if (status != 0)
    throw std::runtime_error("cannot hold the Wine server of " + prefix + ": " + said);
  // The watcher waits for the end of a pipe that only this process holds (close-on-exec, so no
  // program it starts keeps it open): a byte means the destructor released the server, the end
  // of the pipe alone that the process died. It runs in a session of its own, no child of the
  // test, so that a ctest killing the test and its children on a timeout leaves it to its work.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  const std::string release = release_ + " >/dev/null 2>&1";
  const pid_t child = fork();
  if (child == 0) {
    // Nothing of the test's kept open but the pipe's reading end (no output ctest waits on).
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    dup2(fds[0], 3);
    close_range(4, ~0U, 0);
    setsid();
    if (fork() != 0) _exit(0);
    char said_released = 0;
    ssize_t n;
    while ((n = read(3, &said_released, 1)) < 0 && errno == EINTR) {
    }
    if (n == 1) _exit(0);
    execl("/bin/sh", "sh", "-c", release.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[0]);
  if (child > 0) {
    waitpid(child, nullptr, 0);
    watch_ = fds[1];
  } else {
    close(fds[1]);
  }
}

HeldWineServer::~HeldWineServer() {
  Shell(release_ + " 2>/dev/null");
  if (watch_ >= 0) {
    const char released = 1;
    (void)!write(watch_, &released, 1);
    close(watch_);
  }
}

ProbeAnswer RunProbe(const std::string& wine_run, const std::string& prefix,
                     const std::string& probe, const std::string& command,
                     const std::string& argument) {
  int status = 0;
  ProbeAnswer answer;
  answer.text = Shell(Quoted(wine_run) + " " + Quoted(prefix) + " " + Quoted(probe) + " " +
                          command + " " + Quoted(argument) + " 2>/dev/null",
                      &status);
  answer.found = status == 0;
  std::size_t start = 0;
  // Only lines ended by a newline are parsed; an unfinished last one stays in text alone.
  for (std::size_t end; (end = answer.text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string entry = answer.text.substr(start, end - start);
    // Windows programs may end lines with \r\n.
    if (!entry.empty() && entry.back() == '\r') entry.pop_back();
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = entry.substr(0, eq);
    if (name == "child") {
      answer.children.push_back(entry.substr(eq + 1));
    } else {
      answer.values[name] = entry.substr(eq + 1);
    }
  }
  return answer;
}
