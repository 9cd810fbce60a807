#!/usr/bin/env bash
# Puts the built program folder into the user's own data folder and adds TAV to the desktop's
# menus. TAV keeps TAV.INI and TAV.DAT beside itself, so the folder must stay writable.
# Usage: scripts/install-desktop.sh [BUILD_DIR] [TARGET_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
target=${2:-${XDG_DATA_HOME:-$HOME/.local/share}/tav}
apps=${XDG_DATA_HOME:-$HOME/.local/share}/applications
[ -x "$build/bin/TAV" ] || scripts/setup.sh
mkdir -p "$target" "$apps"
cp "$build/bin/TAV" "$build/bin/libVEDA1.so" "$target/"
# The template only matters for a first start; an existing TAV.INI is never touched.
[ -e "$target/TAV.INI" ] || cp "$build/bin/TAV.V" "$target/"
cp resources/icons/tav.png "$target/tav.png"
sed -e "s|^Exec=.*|Exec=\"$target/TAV\"|" -e "s|^Icon=.*|Icon=$target/tav.png|" \
  resources/tav.desktop >"$apps/tav.desktop"
echo "TAV is in $target and in the desktop's menus ($apps/tav.desktop)."
