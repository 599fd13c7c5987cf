// Preloaded into the viewer: memfd_create refused, as a seccomp filter refuses it.
#include <errno.h>

int memfd_create(const char* name, unsigned int flags) {
  (void)name;
  (void)flags;
  errno = ENOSYS;
  return -1;
}
