#!/usr/bin/env bash
# Photographs the windows under Xvfb into docs/screenshots/*.png (Japanese),
# docs/screenshots/en/*.png (English), and the same with a dark colour scheme into
# docs/screenshots/dark/ and docs/screenshots/en/dark/.
# Usage: docs/screenshots/take.sh [build folder]  (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target tav_screenshots
unset QT_QPA_PLATFORM
shoot() { xvfb-run -a -s "-screen 0 1024x768x24" "$build/bench/bin/tav_screenshots" "$@"; }
shoot docs/screenshots ja
shoot docs/screenshots/en en
shoot docs/screenshots/dark ja dark
shoot docs/screenshots/en/dark en dark
