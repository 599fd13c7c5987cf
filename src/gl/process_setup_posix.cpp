#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <csignal>

#include "gl/process_setup.h"

namespace gl {

void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the closed one: open takes its place.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

void MaskFloatingPointExceptions() { fedisableexcept(FE_ALL_EXCEPT); }

void KeepDriverHeap() { mallopt(M_TRIM_THRESHOLD, 256 << 20); }

}  // namespace gl
