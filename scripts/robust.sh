#!/usr/bin/env bash
# Robustness runs that take minutes, not part of CI; each prints its figures and the script
# ends with status 1 when any of them found a fault.
#   crash loop: the driver saves settings and stores data sets in a loop and is killed with
#     SIGKILL at random moments (KILLS times, default 200); after each kill TAV.INI must read
#     wholly as the old or the new settings and the other data sets must be unchanged. Then
#     the same with TAV.INI a link to the settings file (KILLS/4 times): it stays a link.
#   line-removal crash loop: the driver removes the "buffer" lines of a 1 MB TAV.INI in the
#     old layout with DLINE, as a migration does, and puts the old text back, in a loop, and
#     is killed KILLS times; after each kill TAV.INI must be the old or the new text, whole.
#   migration crash loop: `TAV 1` in a program folder whose TAV.INI has the previous layout
#     (40 data sets) is killed with SIGKILL at a random moment of its start (KILLS times),
#     spread over the time a whole migrating start takes; after each kill the next `TAV 1`
#     must end normally with the current settings and all 40 data sets in TAV.DAT.
#   load run: `TAV 1` over FILES files (default 20000) with no wait starts one program per
#     file (the recorder's log counts them); zombies among TAV's children are sampled.
#   refused launches: the same run under a process limit (as root an unprivileged user through
#     setpriv plus prlimit --nproc) must end with the launch error, within a time limit.
# Usage: scripts/robust.sh [crash|dline|migrate|load|refuse|all]   (env: KILLS, FILES, TAV_BUILD_DIR)
set -uo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
kills=${KILLS:-200}
files=${FILES:-20000}
build=${TAV_BUILD_DIR:-build}
scripts/setup.sh >/dev/null || exit 1
bin=$build/bin
driver=$build/tests/bin/robust_crash_driver
recorder=$build/tests/bin/recorder
failed=0
work=$(mktemp -d /tmp/tav_robust_XXXXXX)
trap 'rm -rf "$work"' EXIT

# A program folder with the built program, its settings and one data set (made by the
# driver's data-set layout: program, group, no wait).
program_folder() {
  local dir=$1 program=$2 group=$3
  mkdir -p "$dir"
  cp "$bin/TAV" "$bin/libVEDA1.so" "$bin/libTAVwindows.so" "$dir/"
  printf '[TAV]\r\nsysver=1\r\ntrgver=1\r\nprogver_h=1\r\nprogver_l=10\r\n' >"$dir/TAV.INI"
  python3 - "$dir/TAV.DAT" "$program" "$group" <<'PY'
import struct, sys
path, program, group = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
r = struct.pack('<h', 1)
for value, width in ((b'Title 1', 33), (program, 261), (b'', 256), (group, 261), (b'', 256), (b'', 261)):
    r += value.ljust(width, b'\0')
r += struct.pack('<H7H', 39, 1, 255, 0, 0, 255, 0, 0) + bytes(5) + struct.pack('<hh', 2, 0) + bytes(693)
assert len(r) == 2048
open(path, 'wb').write(r)
PY
}

# Kills "driver run"-like loops at random moments (10-99 ms) and checks after each kill.
# Arguments: name, kills, folder, the driver's run mode, its check mode, "link" or "plain".
kill_loop() {
  local name=$1 count=$2 dir=$3 run=$4 check=$5 form=$6
  local bad=0 unlinked=0 strays=0 leftovers=0 status
  for ((i = 1; i <= count; i++)); do
    "$driver" "$run" "$dir" 2>/dev/null &
    local pid=$!
    sleep "0.0$((RANDOM % 90 + 10))"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    "$driver" "$check" "$dir"
    status=$?
    ((status != 0)) && ((bad++))
    ((status & 1)) && ((mixed++))
    ((status & 2)) && ((neighbours++))
    ((status & 4)) && ((torn++))
    if [ "$form" = link ] && [ ! -L "$dir/TAV.INI" ]; then
      ((unlinked++))
    fi
    # The new file of a replacement that was killed before its rename; the next
    # replacement removes it.
    if compgen -G "$dir/.TAV.INI.tmp*" >/dev/null || compgen -G "$dir/store/.TAV.INI.tmp*" >/dev/null; then
      ((strays++))
    fi
    # A line removal killed before its end leaves its temporary file, as a failed one does.
    if compgen -G "$dir/tmp/TMX*" >/dev/null; then
      ((leftovers++))
      rm -f "$dir"/tmp/TMX*
    fi
  done
  echo "$name: $count kills; TAV.INI neither the old nor the new text, whole: $bad;" \
    "link replaced by a file: $unlinked; kills that left the new file of a replacement: $strays;" \
    "kills that left a temporary file of the line removal: $leftovers"
  ((bad + unlinked > 0)) && failed=1
}

crash_loop() {
  local dir=$work/crash mixed=0 neighbours=0 torn=0
  mkdir -p "$dir"
  "$driver" init "$dir" || { echo "crash loop: init failed"; failed=1; return; }
  kill_loop "crash loop (settings saves and data-set stores)" "$kills" "$dir" run check plain
  echo "  of them: settings neither old nor new: $mixed; other data sets changed: $neighbours;" \
    "data set 2 torn: $torn"
  local linked=$work/crash_link
  mkdir -p "$linked/store"
  ln -s store/TAV.INI "$linked/TAV.INI"
  mixed=0 neighbours=0 torn=0
  "$driver" init "$linked" || { echo "crash loop: init failed"; failed=1; return; }
  kill_loop "crash loop (settings saves through a linked TAV.INI)" "$((kills / 4))" "$linked" run check link
}

dline_loop() {
  local dir=$work/dline mixed=0 neighbours=0 torn=0
  mkdir -p "$dir"
  "$driver" dline-init "$dir" || { echo "line-removal crash loop: init failed"; failed=1; return; }
  echo "line-removal crash loop: TAV.INI of $(stat -c %s "$dir/TAV.INI") bytes"
  kill_loop "line-removal crash loop (DLINE of a migration)" "$kills" "$dir" dline-run dline-check plain
}

migrate_loop() {
  local dir=$work/migrate bad_start=0 lost=0 before_end=0 status
  mkdir -p "$dir/run"
  chmod 700 "$dir/run"
  cp "$bin/TAV" "$bin/libVEDA1.so" "$bin/libTAVwindows.so" "$dir/"
  local env=(env TMP="$dir/tmp" XDG_RUNTIME_DIR="$dir/run" QT_QPA_PLATFORM=offscreen LANG=C.UTF-8)
  fresh() {
    cp "$bin/TAV.V" "$dir/TAV.V" && "$driver" migrate-init "$dir"
  }
  fresh || { echo "migration crash loop: init failed"; failed=1; return; }
  # A whole migrating start, in microseconds: the kills are spread over it.
  local began ended
  began=$(date +%s%N)
  "${env[@]}" "$dir/TAV" 1 </dev/null >/dev/null 2>&1
  ended=$(date +%s%N)
  "$driver" migrate-check "$dir" || { echo "migration crash loop: a start without kill failed"; failed=1; return; }
  local whole_us=$(((ended - began) / 1000))
  for ((i = 1; i <= kills; i++)); do
    fresh
    "${env[@]}" "$dir/TAV" 1 </dev/null >/dev/null 2>&1 &
    local pid=$!
    local at_us=$(((RANDOM * 32768 + RANDOM) % (whole_us + 1)))
    sleep "$(printf '0.%06d' "$at_us")"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    grep -q 'progver_l=0' "$dir/TAV.INI" && ((before_end++))
    "${env[@]}" "$dir/TAV" 1 </dev/null >"$work/migrate.err" 2>&1
    status=$?
    ((status != 0)) && { ((bad_start++)); cat "$work/migrate.err"; }
    "$driver" migrate-check "$dir" 2>>"$work/migrate.err" || ((lost++))
  done
  echo "migration crash loop: $kills kills over a start of $((whole_us / 1000)) ms;" \
    "killed before the settings were migrated: $before_end; next starts that failed: $bad_start;" \
    "folders that lost a data set: $lost"
  ((bad_start + lost > 0)) && failed=1
}

# Counts the zombie children of pid, at most every 50 ms while it runs; prints the largest.
sample_zombies() {
  local pid=$1 most=0 now
  while kill -0 "$pid" 2>/dev/null; do
    now=$(ps -o stat= --ppid "$pid" 2>/dev/null | grep -c '^Z' || true)
    ((now > most)) && most=$now
    sleep 0.05
  done
  echo "$most"
}

load_run() {
  local dir=$work/load targets=$work/load_targets log=$work/load.log
  mkdir -p "$targets"
  (cd "$targets" && seq -f 'f%05g.txt' 1 "$files" | xargs touch)
  program_folder "$dir" "$(realpath "$recorder")" "$targets/*.*"
  rm -f "$log"
  local start=$SECONDS
  RECORDER_LOG=$log TMPDIR=$dir "$dir/TAV" 1 >"$work/load.err" 2>&1 </dev/null &
  local pid=$!
  local zombies
  zombies=$(sample_zombies "$pid")
  wait "$pid"
  local status=$?
  # The last programs may still be writing their records.
  local entries=0
  for ((k = 0; k < 600; k++)); do
    entries=$(grep -c '^ARGC ' "$log" 2>/dev/null || true)
    ((entries >= files)) && break
    sleep 0.1
  done
  echo "load run: $files files, TAV status $status in $((SECONDS - start)) s," \
    "recorder entries $entries, most zombie children seen at once $zombies"
  ((status != 0 || entries != files)) && failed=1
}

refused_run() {
  local dir=$work/refuse targets=$work/refuse_targets
  mkdir -p "$targets"
  (cd "$targets" && seq -f 'r%03g.txt' 1 200 | xargs touch)
  program_folder "$dir" /bin/true "$targets/*.*"
  chmod 755 "$work"
  local run=("$dir/TAV" 1)
  if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$dir" "$targets"
    # The user's whole process count is limited: TAV itself fits, no program it starts does.
    run=(prlimit --nproc=1: setpriv --reuid=nobody --regid=nogroup --clear-groups -- "${run[@]}")
  else
    run=(prlimit --nproc="$(ps -u "$(id -u)" -L --no-headers | wc -l)": -- "${run[@]}")
  fi
  local start=$SECONDS
  TMPDIR=$dir timeout 120 "${run[@]}" >"$work/refuse.err" 2>&1 </dev/null
  local status=$?
  local message=no
  grep -q '実行に失敗しました。' "$work/refuse.err" && message=yes
  echo "refused launches: TAV status $status after $((SECONDS - start)) s (124 = hung)," \
    "launch error shown: $message"
  [ "$status" -eq 1 ] && [ "$message" = yes ] || { failed=1; cat "$work/refuse.err"; }
}

case $what in
  crash) crash_loop ;;
  dline) dline_loop ;;
  migrate) migrate_loop ;;
  load) load_run ;;
  refuse) refused_run ;;
  all) crash_loop; dline_loop; migrate_loop; load_run; refused_run ;;
  *) echo "usage: $0 [crash|dline|migrate|load|refuse|all]"; exit 64 ;;
esac
exit "$failed"
