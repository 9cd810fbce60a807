#!/usr/bin/env bash
# scripts/install-desktop.sh for one user: the install rules into ~/.local, the template from
# the sources even when a first start in the build folder has renamed the built one, and a
# data folder left by the earlier script kept as the installed TAV's files.
# Usage: install_desktop_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export HOME=$work/home
export XDG_DATA_HOME=$work/data
data=$XDG_DATA_HOME/tav
# What the earlier script left: a program copy beside the user's files, and its menu entry.
mkdir -p "$data" "$XDG_DATA_HOME/applications"
printf 'program\n' >"$data/TAV"
printf 'engine\n' >"$data/libVEDA1.so"
printf 'windows\n' >"$data/libTAVwindows.so"
printf 'icon\n' >"$data/tav.png"
printf 'mine\n' >"$data/TAV.INI"
printf 'data\n' >"$data/TAV.DAT"
printf '[Desktop Entry]\n' >"$XDG_DATA_HOME/applications/tav.desktop"
# As after a first start in the build folder, whose TAV.V has become TAV.INI.
had_template=0
if [ -f "$build_dir/bin/TAV.V" ]; then
  had_template=1
  mv "$build_dir/bin/TAV.V" "$work/TAV.V.saved"
fi
restore() { [ "$had_template" = 0 ] || mv "$work/TAV.V.saved" "$build_dir/bin/TAV.V"; }
status=0
"$source_dir/scripts/install-desktop.sh" "$build_dir" >"$work/log" 2>&1 || status=$?
restore
[ "$status" = 0 ] || { cat "$work/log" >&2; fail "install-desktop.sh ended with $status"; }

prefix=$HOME/.local
[ "$(readlink -f "$prefix/bin/tav")" = "$(readlink -f "$prefix/libexec/tav/TAV")" ] ||
  fail "no command tav leading to the installed program"
[ -f "$prefix/libexec/tav/libVEDA1.so" ] && [ -f "$prefix/libexec/tav/libTAVwindows.so" ] &&
  [ -f "$prefix/libexec/tav/INSTALLED" ] ||
  fail "program folder incomplete"
cmp -s "$prefix/libexec/tav/TAV.V" "$source_dir/resources/TAV.V" || fail "template not the shipped one"
desktop=$(ls "$prefix"/share/applications/*.desktop)
grep -qx "Exec=$prefix/bin/tav" "$desktop" || fail "desktop entry does not start the installed command"
[ "$(cat "$data/TAV.INI")" = mine ] && [ "$(cat "$data/TAV.DAT")" = data ] ||
  fail "the user's settings or data touched"
[ ! -e "$data/TAV" ] && [ ! -e "$data/libVEDA1.so" ] && [ ! -e "$data/libTAVwindows.so" ] &&
  [ ! -e "$data/tav.png" ] ||
  fail "the earlier program copy is still in the data folder"
[ ! -e "$XDG_DATA_HOME/applications/tav.desktop" ] || fail "the earlier menu entry is still there"
echo "install-desktop: ok"
