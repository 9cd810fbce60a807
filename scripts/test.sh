#!/usr/bin/env bash
# Sets everything up and runs every test, then every fuzz target for a short time
# (TAV_FUZZ_SECONDS each, default 10; 0 skips them). With TAV_SANITIZE_TOO=1 (CI) also the
# whole suite in a build with AddressSanitizer and UndefinedBehaviorSanitizer. With
# TAV_WERROR=ON (CI) every build treats the compiler's warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
export TAV_WERROR=${TAV_WERROR:-OFF}
scripts/setup.sh -DTAV_WERROR="$TAV_WERROR"
export QT_QPA_PLATFORM=offscreen
passed=0
failed=0
# Runs one suite and adds its counts to the totals.
suite() {
  local log
  log=$(mktemp)
  local status=0
  ctest --test-dir "$1" --output-on-failure -j "$(nproc)" 2>&1 | tee "$log" || status=$?
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  rm -f "$log"
  if [ -n "$line" ]; then
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
  return "$status"
}
suite build
if [ "${TAV_SANITIZE_TOO:-0}" = 1 ]; then
  TAV_BUILD_DIR=build-asan scripts/setup.sh -DTAV_SANITIZE=ON -DTAV_BUILD_BENCH=OFF -DTAV_WERROR="$TAV_WERROR"
  ASAN_OPTIONS=detect_leaks=1 suite build-asan
fi
fuzz_seconds=${TAV_FUZZ_SECONDS:-10}
if [ "$fuzz_seconds" -gt 0 ]; then
  scripts/fuzz.sh "$fuzz_seconds"
fi
echo "$passed passed, $failed failed"
