#!/usr/bin/env bash
# Puts the built program folder into the user's own data folder and adds TAV to the desktop's
# menus. TAV keeps TAV.INI and TAV.DAT beside itself, so the folder must stay writable.
# Everything is put together in a staging folder first and moved into place at the end, so
# a failed install leaves no half-installed folder behind.
# Usage: scripts/install-desktop.sh [BUILD_DIR] [TARGET_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
target=${2:-${XDG_DATA_HOME:-$HOME/.local/share}/tav}
apps=${XDG_DATA_HOME:-$HOME/.local/share}/applications
[ -x "$build/bin/TAV" ] || scripts/setup.sh
target=$(realpath -m "$target")
parent=$(dirname "$target")
mkdir -p "$parent" "$apps"
stage=$(mktemp -d "$parent/.tav-install.XXXXXX")
desktop_tmp=""
cleanup() {
  rm -rf "$stage"
  [ -z "$desktop_tmp" ] || rm -f "$desktop_tmp"
}
trap cleanup EXIT

cp "$build/bin/TAV" "$build/bin/libVEDA1.so" "$build/bin/libTAVwindows.so" "$stage/"
# The template only matters for a first start; an existing TAV.INI is never touched. It
# comes from the sources: a first start in the build folder has renamed the built copy.
[ -e "$target/TAV.INI" ] || cp resources/TAV.V "$stage/TAV.V"
cp resources/icons/tav.png "$stage/tav.png"
desktop_tmp=$(mktemp "$apps/.tav.desktop.XXXXXX")
sed -e "s|^Exec=.*|Exec=\"$target/TAV\"|" -e "s|^Icon=.*|Icon=$target/tav.png|" \
  resources/tav.desktop >"$desktop_tmp"
chmod 0644 "$desktop_tmp"

if [ -e "$target" ]; then
  # An existing folder keeps its TAV.INI and TAV.DAT; each program file is renamed over
  # its old copy, which is atomic within the folder's file system.
  for file in "$stage"/*; do mv -f "$file" "$target/"; done
else
  chmod 0755 "$stage"
  mv "$stage" "$target"
fi
mv -f "$desktop_tmp" "$apps/tav.desktop"
desktop_tmp=""
echo "TAV is in $target and in the desktop's menus ($apps/tav.desktop)."
