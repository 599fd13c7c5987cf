/* Preloaded into the sanitizer runs: dlclose keeps every module mapped.
 *
 * Mesa's GLX unloads its DRI driver (swrast_dri.so, with LLVM) when a display closes, and the
 * driver's one-time set-up, reachable from the driver's own globals until then, would be
 * reported as leaked from an "<unknown module>" that no suppression can name. Kept mapped,
 * those globals are scanned as roots and nothing is reported. No code of ours unloads a
 * library, so this changes nothing else. */
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
