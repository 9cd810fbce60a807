#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed program as a user gets
# it: the command, the program folder, the desktop entry, the icons, the AppStream metadata,
# the manual page, and the Debian package made by cpack.
# Usage: install_test.sh BUILD_DIR PROGRAM_DIR APP_ID ICON_SIZE...
#   (PROGRAM_DIR: the program folder below the prefix, e.g. libexec/tav)
set -euo pipefail
build=$(cd "$1" && pwd)
program_subdir=$2
app_id=$3
shift 3
icon_sizes=("$@")

work=$(mktemp -d /tmp/tav_install_XXXXXX)
trap 'chmod -R u+w "$work" 2>/dev/null || true; rm -rf "$work"' EXIT
chmod 755 "$work"
prefix=$work/usr
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install"; exit 1; }

# ---------------------------------------------------------------- the program folder
program_dir=$prefix/$program_subdir
check "the command is a relative link to the program" \
  test "$(readlink "$prefix/bin/tav")" = "../$program_subdir/TAV"
check "the command leads to the installed program" \
  test "$(readlink -f "$prefix/bin/tav")" = "$(readlink -f "$program_dir/TAV")"
for name in TAV libVEDA1.so libTAVwindows.so TAV.V INSTALLED; do
  check "program folder holds $name" test -f "$program_dir/$name"
done
check "the template is the shipped one" \
  cmp -s "$program_dir/TAV.V" "$(dirname "$0")/../../resources/TAV.V"
# The loader finds the engine beside the program through the run path, not the build.
loaded=$(LD_TRACE_LOADED_OBJECTS=1 LD_LIBRARY_PATH= "$prefix/bin/tav" | grep libVEDA1 || true)
check "the installed program loads the installed engine ($loaded)" \
  grep -q "=> $(readlink -f "$program_dir")/libVEDA1.so" <<<"$loaded"
for built in "$program_dir/TAV" "$program_dir/libTAVwindows.so" "$build/bin/TAV" \
  "$build/bin/libTAVwindows.so"; do
  runpath=$(readelf -d "$built" | grep -E 'RUNPATH|RPATH' || true)
  check "the run path of $built is its own folder alone ($runpath)" \
    grep -q -x -E '.*Library runpath: \[\$ORIGIN\]' <<<"$runpath"
done

# ---------------------------------------------------------------- the installed command
version=$(env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$work" LANG=en_US.UTF-8 tav --version 2>&1) ||
  fail "tav --version ended with an error: $version"
check "tav --version answers ($version)" test "$(printf %s "$version" | head -n 1)" = "TAV 1.10"
usage=$(env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$work" LANG=en_US.UTF-8 tav --help 2>&1) ||
  fail "tav --help ended with an error"
check "tav --help names the command as it was called" grep -q -F "Usage: tav [" <<<"$usage"

# ---------------------------------------------------------------- first starts
# The installed program folder cannot be written; the files go to the user's data folder,
# made from the installed template. A run of data set 1 needs no display (it names no
# program yet, so it ends with status 1 after its message).
template_before=$(cat "$program_dir/TAV.V")
chmod -R a-w "$prefix"
first_start() {  # first_start DESCRIPTION DATA_FOLDER LANG EXPECTED_MESSAGE [COMMAND PREFIX...]
  local what=$1 data=$2 lang=$3 expected=$4
  shift 4
  local output status=0
  # A temporary folder of its own: the single-instance lock lies there, so no other TAV of
  # the same user on this machine makes this start end early.
  output=$("$@" env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$home" LANG="$lang" \
    TMPDIR="$home/tmp" ${xdg:+XDG_DATA_HOME="$xdg"} tav 1 </dev/null 2>&1) || status=$?
  check "$what: ends with status 1 ($status)" test "$status" = 1
  check "$what: says \"$expected\" ($output)" grep -q -F -e "$expected" <<<"$output"
  check "$what: TAV.INI in the data folder" test -f "$data/TAV.INI"
  check "$what: TAV.DAT in the data folder" test -f "$data/TAV.DAT"
  check "$what: the template became TAV.INI" test ! -e "$data/TAV.V"
  check "$what: the data folder is the user's alone" test "$(stat -c %a "$data")" = 700
}
home=$work/home
mkdir -p "$home/tmp"
if [ "$(id -u)" -eq 0 ]; then
  # Root could write anywhere: the installed marker keeps it out of the program folder.
  xdg=$work/xdg
  first_start "root, XDG_DATA_HOME" "$xdg/tav" C.UTF-8 "実行ファイルが見つかりません。"
  # An ordinary user, whom the permissions stop, with the data folder below the home.
  if command -v setpriv >/dev/null; then
    xdg=
    home=$work/nobody
    mkdir -p "$home/tmp"
    chown -R 65534:65534 "$home"
    first_start "another user, ~/.local/share" "$home/.local/share/tav" en_US.UTF-8 \
      "The program file cannot be found." setpriv --reuid=65534 --regid=65534 --clear-groups
  else
    echo "skipped: setpriv is not installed, no start as another user"
  fi
else
  xdg=
  first_start "~/.local/share" "$home/.local/share/tav" en_US.UTF-8 \
    "The program file cannot be found."
fi
check "the program folder is as installed" test "$(cat "$program_dir/TAV.V")" = "$template_before"
check "nothing was written into the program folder" \
  test "$(ls "$program_dir" | sort | tr '\n' ' ')" = "INSTALLED TAV TAV.V libTAVwindows.so libVEDA1.so "
chmod -R u+w "$prefix"

# ---------------------------------------------------------------- desktop integration
desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
check "desktop entry installed" test -f "$desktop"
check "desktop entry starts the installed command" grep -qx "Exec=$prefix/bin/tav" "$desktop"
check "desktop entry names the theme icon" grep -qx "Icon=$app_id" "$desktop"
check "desktop entry ties the windows to it (StartupWMClass)" grep -qx "StartupWMClass=$app_id" "$desktop"
for element in "<project_license>" "<developer_name>" "<url type=\"homepage\">" "<screenshot type=\"default\">" \
               "<translation type=\"qt\">"; do
  check "AppStream metadata has $element" grep -q -F -e "$element" "$metainfo"
done
# Each screenshot the metadata names is one of docs/screenshots.
for image in $(sed -n 's|.*<image>.*/docs/screenshots/\(.*\)</image>.*|\1|p' "$metainfo"); do
  check "the screenshot $image is in docs/screenshots" test -f "$(dirname "$0")/../../docs/screenshots/$image"
done
check "AppStream metadata installed" test -f "$metainfo"
check "AppStream metadata launches the desktop entry" \
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo"
if command -v desktop-file-validate >/dev/null; then
  check "desktop-file-validate accepts the desktop entry" desktop-file-validate "$desktop"
else
  echo "skipped: desktop-file-validate is not installed"
fi
if command -v appstreamcli >/dev/null; then
  check "appstreamcli accepts the metadata" appstreamcli validate --no-net "$metainfo"
else
  echo "skipped: appstreamcli is not installed"
fi

# Each icon is a PNG of exactly its folder's size.
png_size() {
  python3 -c 'import struct,sys
d=open(sys.argv[1],"rb").read(24)
assert d[:8]==b"\x89PNG\r\n\x1a\n"
print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"
}
for size in "${icon_sizes[@]}"; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  check "icon ${size}x${size}" test "$(png_size "$icon" 2>/dev/null)" = "${size}x${size}"
done

# ---------------------------------------------------------------- the manual page
check "man finds the manual page below the prefix" \
  test "$(MANPATH=$prefix/share/man man -w tav)" = "$prefix/share/man/man1/tav.1.gz"
man_text=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/tav.1.gz" 2>"$work/man.err")
check "the manual page formats without warnings" test ! -s "$work/man.err"
ja_page=$prefix/share/man/ja/man1/tav.1.gz
check "man finds the Japanese manual page for a Japanese reader" \
  test "$(MANPATH=$prefix/share/man man -L ja -w tav)" = "$ja_page"
ja_text=$(MANWIDTH=80 man --warnings -L ja -l "$ja_page" 2>"$work/man_ja.err")
# groff cannot break lines between Japanese characters; any other warning counts.
check "the Japanese manual page formats without other warnings" \
  bash -c "! grep -v -E \"can't break line|cannot adjust line\" '$work/man_ja.err' | grep -q ."
check "the Japanese manual page is in Japanese" grep -q -F "データセット" <<<"$ja_text"
source_dir=$(dirname "$0")/../../resources/linux
check "both manual pages have the same sections" \
  test "$(grep -c '^\.SH' "$source_dir/tav.1.in")" = "$(grep -c '^\.SH' "$source_dir/tav.ja.1.in")"
for page in "$prefix/share/man/man1/tav.1.gz" "$ja_page"; do
  check "the manual page $page names the version tav --version answers" \
    grep -q -F "\"$(printf %s "$version" | head -n 1)\"" <<<"$(gzip -dc "$page" | head -n 1)"
done
for page_text in "$man_text" "$ja_text"; do
  for file in TAV.INI TAV.DAT TAV.LOG TAV.OUT; do
    check "a manual page lists $file" grep -q -F "$file" <<<"$page_text"
  done
done
for option in "--help" "--version" "--list" "--dry-run N" "-n N" "XDG_DATA_HOME"; do
  check "the manual page explains $option" grep -q -F -e "$option" <<<"$man_text"
done

# ---------------------------------------------------------------- the Debian package
if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
  (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb") \
    >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
  deb=$(ls "$work"/deb/tav_*.deb 2>/dev/null | head -n 1 || true)
  check "cpack made tav_<version>_<arch>.deb" test -n "$deb"
  if [ -n "$deb" ]; then
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    for dependency in libqt6widgets6 libqt6core6 libqt6gui6 libc6; do
      check "the package depends on $dependency" grep -q -w -e "$dependency" <<<"$depends"
    done
    # The X11 plugin is in libqt6gui6: nothing beyond the linked libraries is a must.
    for needless in qt6-qpa-plugins qt6-translations-l10n fonts-ipafont-gothic; do
      check "the package does not depend on $needless" bash -c "! grep -q -w -e '$needless' <<<'$depends'"
    done
    recommends=$(dpkg-deb -f "$deb" Recommends)
    echo "Recommends: $recommends"
    for recommended in qt6-translations-l10n fonts-noto-cjk fonts-ipafont-gothic qt6-wayland; do
      check "the package recommends $recommended" grep -q -w -e "$recommended" <<<"$recommends"
    done
    if command -v lintian >/dev/null; then
      # Lintian at its default level: no error and no warning.
      lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
      check "lintian accepts the package${lintian_out:+: $lintian_out}" \
        bash -c "! grep -q -E '^(E|W): ' <<<'$lintian_out'"
    else
      echo "skipped: lintian is not installed"
    fi
    listing=$(dpkg-deb -c "$deb")
    check "the package's command is the link" \
      grep -q -E "^l.* \./usr/bin/tav -> \.\./$program_subdir/TAV\$" <<<"$listing"
    # Without maintainer scripts, removing the package leaves nothing behind, not even a record.
    check "the package has no maintainer scripts" \
      bash -c "! dpkg-deb -I '$deb' | grep -q -E 'preinst|postinst|prerm|postrm'"
    for path in "usr/$program_subdir/TAV" "usr/$program_subdir/libVEDA1.so" \
                "usr/$program_subdir/libTAVwindows.so" \
                "usr/$program_subdir/TAV.V" "usr/$program_subdir/INSTALLED" \
                "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml" \
                "usr/share/icons/hicolor/48x48/apps/$app_id.png" usr/share/man/man1/tav.1.gz \
                usr/share/man/ja/man1/tav.1.gz usr/share/doc/tav/copyright \
                usr/share/doc/tav/changelog.gz; do
      check "the package holds /$path" grep -q -E " \./$path\$" <<<"$listing"
    done
    check "the package holds only /usr" \
      bash -c "! dpkg-deb -c '$deb' | awk '{print \$6}' | grep -v -E '^\./(usr(/.*)?)?$' | grep -q ."
    mkdir -p "$work/unpacked"
    dpkg-deb -x "$deb" "$work/unpacked"
    check "the package's desktop entry starts /usr/bin/tav" \
      grep -qx "Exec=/usr/bin/tav" "$work/unpacked/usr/share/applications/$app_id.desktop"
  fi
else
  echo "skipped: cpack, dpkg-deb or dpkg-shlibdeps is not installed"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all install checks passed"
