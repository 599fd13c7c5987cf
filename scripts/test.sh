#!/usr/bin/env bash
# Installs what the tests need (the Windows edition's too), builds, and runs every test in four
# stages, each run whatever the one before it gave, with a table of their results and minutes at
# the end (the exit status is 1 when any failed):
#   linux       the whole Linux suite (an Xvfb is started when no display is set), the soak
#               included
#   windows     the Windows edition's tests under Wine, then lorvane.exe driven from Linux
#   fuzz        the command-line fuzzer for a bounded time (LORVANE_FUZZ_SECONDS, 30 by default)
#   sanitizers  the whole suite again built with AddressSanitizer and UndefinedBehaviorSanitizer
# LORVANE_STAGES="linux windows ..." runs only those; LORVANE_BUILD=<folder> builds there instead
# of in build/ (.ci/run gives each Debian release its own).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LORVANE_BUILD:-$root/build}
export LORVANE_BUILD=$build
stages=${LORVANE_STAGES:-linux windows fuzz sanitizers}
. /etc/os-release
release="Debian ${VERSION_ID:-?} (${VERSION_CODENAME:-?})"
for stage in $stages; do
  case $stage in
  linux | windows | fuzz | sanitizers) ;;
  *)
    echo "test.sh: no stage \"$stage\" (linux windows fuzz sanitizers)" >&2
    exit 2
    ;;
  esac
done
"$root/scripts/setup.sh" tests windows
dir=$build/relwithdebinfo
win=$build/windows-release

stage_linux() {
  "$root/scripts/build.sh" RelWithDebInfo -DLORVANE_WINDOWS_BUILD="$win" >/dev/null
  local status=0
  "$root/scripts/with_display.sh" ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" \
    -LE wine || status=$?
  # The soak's figures: events sent, caption changes, resident memory.
  grep -h '^soak:' "$dir/Testing/Temporary/LastTest.log" || true
  return $status
}

# The Windows edition under Wine on an Xvfb: its own suite (core, pixel buffer, WGL layer), with
# the build folder's Wine server held from its first test to its last (CTestCustom.cmake there),
# then lorvane.exe end to end from the Linux build (label "wine"), which reads $win and runs its
# Wine programs in a prefix of its own.
stage_windows() {
  "$root/scripts/build-windows.sh" Release >/dev/null
  [ -e "$dir/CTestTestfile.cmake" ] ||
    "$root/scripts/build.sh" RelWithDebInfo -DLORVANE_WINDOWS_BUILD="$win" >/dev/null
  local status=0
  "$root/scripts/with_display.sh" ctest --test-dir "$win" --output-on-failure -j"$(nproc)" ||
    status=$?
  "$root/scripts/with_display.sh" ctest --test-dir "$dir" --output-on-failure -L wine ||
    status=$?
  return $status
}

# Fuzzing: clang's libFuzzer, in a build directory of its own.
stage_fuzz() {
  local fuzz=$build/fuzz
  cmake -S "$root" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DLORVANE_FUZZ=ON -DLORVANE_TESTS=OFF >&2
  cmake --build "$fuzz" -j"$(nproc)" --target command_line_fuzz >&2
  mkdir -p "$fuzz/corpus"
  if ! "$fuzz/fuzz/command_line_fuzz" -max_total_time="${LORVANE_FUZZ_SECONDS:-30}" \
    -print_final_stats=1 -dict="$root/fuzz/command_line.dict" -artifact_prefix="$fuzz/" \
    "$fuzz/corpus" "$root/fuzz/corpus/command_line" 2>"$fuzz/command_line_fuzz.log"; then
    tail -n 60 "$fuzz/command_line_fuzz.log"
    echo "fuzz: command_line_fuzz failed; the input is in $fuzz/"
    return 1
  fi
  echo "fuzz: command_line_fuzz: $(awk '/number_of_executed_units/{print $2}' \
    "$fuzz/command_line_fuzz.log") executions, no failure"
}

# Sanitizers: every test again on an instrumented build, the soak shortened (memory growth is
# not measured there: the sanitizer's quarantine holds freed memory on purpose).
stage_sanitizers() {
  local asan=$build/asan
  cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVANE_SANITIZE=ON \
    -DLORVANE_WINDOWS_BUILD="$win" >&2
  cmake --build "$asan" -j"$(nproc)" >&2
  # verify_asan_link_order=0: keep_modules (tests/sanitizers), and apitrace in its test, are
  # preloaded first.
  # intercept_tls_get_addr=0: the runtime's guess at the bounds of a dynamic TLS block (Mesa's
  # and LLVM's thread-locals) reads garbage for a block 16 bytes into a page, and the leak
  # checker dies on it at exit (tests/sanitizers/dtls_probe.c). Without the guess, glibc's TLS
  # blocks are still scanned: the checker counts what the dynamic linker allocates as reachable.
  "$root/scripts/with_display.sh" env \
    LD_PRELOAD="$asan/tests/sanitizers/libkeep_modules.so" \
    ASAN_OPTIONS="verify_asan_link_order=0:intercept_tls_get_addr=0:check_initialization_order=1:strict_init_order=1" \
    LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    LORVANE_SOAK_SECONDS=15 LORVANE_SOAK_WARMUP_SECONDS=0 LORVANE_SOAK_RSS=0 \
    ctest --test-dir "$asan" --output-on-failure -j"$(nproc)"
}

results=()
passed=0 failed=0
for stage in $stages; do
  echo "== test.sh: $release: $stage"
  start=$SECONDS
  # A subshell of its own, so that set -e ends the stage at its first failing step, not the run
  # (not in a condition, where bash would ignore set -e inside it).
  set +e
  (stage_"$stage")
  status=$?
  set -e
  minutes=$(awk -v s=$((SECONDS - start)) 'BEGIN { printf "%.1f", s / 60 }')
  if [ $status = 0 ]; then
    passed=$((passed + 1)) result=passed
  else
    failed=$((failed + 1)) result="FAILED (status $status)"
  fi
  results+=("$(printf '  %-11s %-19s %5s min' "$stage" "$result" "$minutes")")
done
echo "== test.sh: $release: $((SECONDS / 60)) min"
printf '%s\n' "${results[@]}"
echo "stages: $passed passed, $failed failed"
[ $failed = 0 ]
