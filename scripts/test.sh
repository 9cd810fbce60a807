#!/usr/bin/env bash
# Sets everything up and runs every test; with TAV_SANITIZE_TOO=1 (CI) also the whole suite
# in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$(nproc)"
if [ "${TAV_SANITIZE_TOO:-0}" = 1 ]; then
  TAV_BUILD_DIR=build-asan scripts/setup.sh -DTAV_SANITIZE=ON -DTAV_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
fi
# In CI, a short run of every fuzz target as well.
if [ "${CI:-}" = true ]; then
  scripts/fuzz.sh 15
fi
