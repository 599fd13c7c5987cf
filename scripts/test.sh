#!/usr/bin/env bash
# Installs what the tests need (the Windows edition's too), builds, and runs every test (an Xvfb
# is started when no display is set), the soak included; then the Windows edition's tests under
# Wine; then the command-line fuzzer for a bounded time, and the whole suite again built with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" tests windows
dir=$("$root/scripts/build.sh" RelWithDebInfo | tail -n 1)
"$root/scripts/with_display.sh" ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" -LE wine
# The soak's figures: events sent, caption changes, resident memory.
grep -h '^soak:' "$dir/Testing/Temporary/LastTest.log" || true

# The Windows edition under Wine on an Xvfb: its own suite (core, pixel buffer, WGL layer), with
# the build folder's Wine server held from its first test to its last (CTestCustom.cmake there),
# then lorvane.exe end to end from the Linux build (label "wine"), which reads
# build/windows-release and runs its Wine programs in a prefix of its own.
win=$("$root/scripts/build-windows.sh" Release | tail -n 1)
"$root/scripts/with_display.sh" ctest --test-dir "$win" --output-on-failure -j"$(nproc)"
"$root/scripts/with_display.sh" ctest --test-dir "$dir" --output-on-failure -L wine

# Fuzzing: clang's libFuzzer, in a build directory of its own.
fuzz="$root/build/fuzz"
cmake -S "$root" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DLORVANE_FUZZ=ON -DLORVANE_TESTS=OFF >&2
cmake --build "$fuzz" -j"$(nproc)" --target command_line_fuzz >&2
mkdir -p "$fuzz/corpus"
if ! "$fuzz/fuzz/command_line_fuzz" -max_total_time="${LORVANE_FUZZ_SECONDS:-30}" \
  -print_final_stats=1 -dict="$root/fuzz/command_line.dict" -artifact_prefix="$fuzz/" \
  "$fuzz/corpus" "$root/fuzz/corpus/command_line" 2>"$fuzz/command_line_fuzz.log"; then
  tail -n 60 "$fuzz/command_line_fuzz.log"
  echo "fuzz: command_line_fuzz failed; the input is in $fuzz/"
  exit 1
fi
echo "fuzz: command_line_fuzz: $(awk '/number_of_executed_units/{print $2}' \
  "$fuzz/command_line_fuzz.log") executions, no failure"

# Sanitizers: every test again on an instrumented build, the soak shortened (memory growth is
# not measured there: the sanitizer's quarantine holds freed memory on purpose).
asan="$root/build/asan"
cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVANE_SANITIZE=ON >&2
cmake --build "$asan" -j"$(nproc)" >&2
# verify_asan_link_order=0: keep_modules (tests/sanitizers), and apitrace in its test, are
# preloaded first.
# intercept_tls_get_addr=0: the runtime's guess at the bounds of a dynamic TLS block (Mesa's and
# LLVM's thread-locals) reads garbage for a block 16 bytes into a page, and the leak checker dies
# on it at exit (tests/sanitizers/dtls_probe.c). Without the guess, glibc's TLS blocks are still
# scanned: the checker counts what the dynamic linker allocates as reachable.
"$root/scripts/with_display.sh" env \
  LD_PRELOAD="$asan/tests/sanitizers/libkeep_modules.so" \
  ASAN_OPTIONS="verify_asan_link_order=0:intercept_tls_get_addr=0:check_initialization_order=1:strict_init_order=1" \
  LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  LORVANE_SOAK_SECONDS=15 LORVANE_SOAK_WARMUP_SECONDS=0 LORVANE_SOAK_RSS=0 \
  ctest --test-dir "$asan" --output-on-failure -j"$(nproc)"
