#!/usr/bin/env bash
# Sets everything up and starts TAV from its build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
exec build/bin/TAV "$@"
