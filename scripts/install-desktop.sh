#!/usr/bin/env bash
# Installs TAV for the current user with the build's install rules (cmake --install): the
# command ~/.local/bin/tav, the program folder ~/.local/libexec/tav, the desktop entry, the
# icons, the AppStream metadata and the manual page. An installed TAV keeps TAV.INI and
# TAV.DAT in ~/.local/share/tav (or $XDG_DATA_HOME/tav). For every user of the machine, build
# the Debian package instead: cd build && cpack -G DEB && sudo apt install ./tav_*.deb
# Usage: scripts/install-desktop.sh [BUILD_DIR] [PREFIX]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
prefix=${2:-$HOME/.local}
[ -f "$build/CMakeCache.txt" ] || TAV_BUILD_DIR=$build scripts/setup.sh
cmake --build "$build" -j "$(( $(nproc) < 6 ? $(nproc) : 6 ))"
cmake --install "$build" --prefix "$prefix"

# The copy of the program folder that an earlier version of this script put into the data
# folder is replaced by the installed program; the user's TAV.INI and TAV.DAT stay there and
# are the installed TAV's files from now on.
data=${XDG_DATA_HOME:-$HOME/.local/share}
if [ -f "$data/tav/TAV" ] && [ -f "$data/tav/libVEDA1.so" ]; then
  rm -f "$data/tav/TAV" "$data/tav/libVEDA1.so" "$data/tav/libTAVwindows.so" "$data/tav/tav.png" \
    "$data/applications/tav.desktop"
fi
# Menus and icon caches pick the new files up now rather than at the next login.
command -v update-desktop-database >/dev/null && update-desktop-database -q "$prefix/share/applications" || true
command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor" || true
echo "TAV is installed below $prefix: start it with 'tav' (in $prefix/bin) or from the desktop's menus."
