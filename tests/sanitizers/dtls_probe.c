/* The leak checker at exit, with a dynamic TLS block placed 16 bytes into a page.
 *
 * The sanitizer runtimes of GCC 12 and clang 14 guess the bounds of a dynamic TLS block from
 * glibc 2.19's layout when the block starts 16 bytes into a page, and read a "header" in front
 * of it that is in fact the allocator's chunk header. The leak checker then scans from a bogus
 * address and its tracer dies with SIGSEGV ("Tracer caught signal 11", "LeakSanitizer has
 * encountered a fatal error"), after every test of the process has passed. Mesa's and LLVM's
 * thread-locals land there by chance, depending on the allocations before them; here the
 * allocator is stepped until the block must land there. Run with the sanitizer stage's options,
 * this process must end with status 0 and no report. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

enum { kBlockSize = 24, kMaxSteps = 4096, kPage = 4096, kHeader = 16 };

/* The stepping allocations stay reachable: they are not leaks. */
static char* steps[kMaxSteps];

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: dtls_probe <dtls_module.so>\n");
    return 2;
  }
  void* module = dlopen(argv[1], RTLD_NOW);
  if (module == NULL) {
    fprintf(stderr, "dtls_probe: %s\n", dlerror());
    return 2;
  }
  void* (*block_of_this_thread)(void) = NULL;
  /* POSIX's way from dlsym's object pointer to a function pointer. */
  *(void**)&block_of_this_thread = dlsym(module, "LorvaneDtlsBlock");
  if (block_of_this_thread == NULL) {
    fprintf(stderr, "dtls_probe: %s\n", dlerror());
    return 2;
  }

  steps[0] = malloc(kBlockSize);
  steps[1] = malloc(kBlockSize);
  const intptr_t stride = steps[1] - steps[0];
  int n = 2;
  while (((uintptr_t)steps[n - 1] + stride) % kPage != kHeader && n < kMaxSteps) {
    steps[n++] = malloc(kBlockSize);
  }
  const uintptr_t block = (uintptr_t)block_of_this_thread();
  if (block % kPage != kHeader) {
    fprintf(stderr, "dtls_probe: the block landed at page offset %lu, not %d: nothing was shown\n",
            (unsigned long)(block % kPage), kHeader);
    return 3;
  }
  printf("dtls_probe: dynamic TLS block at page offset %d after %d steps\n", kHeader, n);
  return 0;
}
