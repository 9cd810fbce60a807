#!/usr/bin/env bash
# scripts/install-desktop.sh on a build folder whose template a first start has renamed, over
# an existing install, and failing half-way: never a half-installed folder.
# Usage: install_desktop_test.sh SOURCE_DIR PROGRAM_DIR
set -euo pipefail
source_dir=$1
program_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export XDG_DATA_HOME=$work/data
mkdir -p "$work/build/bin"
cp "$program_dir/TAV" "$program_dir/libVEDA1.so" "$program_dir/libTAVwindows.so" "$work/build/bin/"
# As after a first start in the build folder: TAV.V has become TAV.INI.
printf '[TAV]\r\nsysver=1\r\n' >"$work/build/bin/TAV.INI"

"$source_dir/scripts/install-desktop.sh" "$work/build" >/dev/null
target=$XDG_DATA_HOME/tav
cmp -s "$target/TAV.V" "$source_dir/resources/TAV.V" || fail "fresh template not installed"
[ -x "$target/TAV" ] && [ -f "$target/libVEDA1.so" ] && [ -f "$target/tav.png" ] ||
  fail "program files missing"
grep -qx "Exec=\"$target/TAV\"" "$XDG_DATA_HOME/applications/tav.desktop" ||
  fail "desktop entry does not start the installed program"

# Over an install that has run: its settings and data stay, no template is added.
rm "$target/TAV.V"
printf 'mine\n' >"$target/TAV.INI"
printf 'data\n' >"$target/TAV.DAT"
"$source_dir/scripts/install-desktop.sh" "$work/build" >/dev/null
[ "$(cat "$target/TAV.INI")" = mine ] && [ "$(cat "$target/TAV.DAT")" = data ] ||
  fail "settings or data touched"
[ ! -e "$target/TAV.V" ] || fail "template added beside an existing TAV.INI"

# A build folder without the engine: the install fails and leaves nothing behind.
mkdir -p "$work/broken/bin"
cp "$program_dir/TAV" "$work/broken/bin/"
if "$source_dir/scripts/install-desktop.sh" "$work/broken" "$work/data/other" >/dev/null 2>&1; then
  fail "install from a broken build succeeded"
fi
[ ! -e "$work/data/other" ] || fail "half-installed folder left behind"
leftovers=$(find "$work/data" -name '.tav-install.*' -o -name '.tav.desktop.*')
[ -z "$leftovers" ] || fail "staging left behind: $leftovers"
echo "install-desktop: ok"
