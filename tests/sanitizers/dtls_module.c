/* A library with a thread-local block of its own: opened with dlopen, its block is dynamic TLS,
 * which glibc allocates with malloc on a thread's first access. */
__thread char lorvane_dtls_block[24];

void* LorvaneDtlsBlock(void) {
  lorvane_dtls_block[0] = 1;
  return lorvane_dtls_block;
}
