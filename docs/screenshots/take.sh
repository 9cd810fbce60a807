#!/usr/bin/env bash
# Photographs the windows under Xvfb into docs/screenshots/*.png (Japanese) and
# docs/screenshots/en/*.png (English).
# Usage: docs/screenshots/take.sh [build folder]  (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target tav_screenshots
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1024x768x24" "$build/bench/bin/tav_screenshots" docs/screenshots ja
xvfb-run -a -s "-screen 0 1024x768x24" "$build/bench/bin/tav_screenshots" docs/screenshots/en en
