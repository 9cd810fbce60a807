#!/usr/bin/env bash
# Robustness runs that take minutes, not part of CI; each prints its figures and the script
# ends with status 1 when any of them found a fault.
#   crash loop: the driver saves settings and stores data sets in a loop and is killed with
#     SIGKILL at random moments (KILLS times, default 200); after each kill TAV.INI must read
#     wholly as the old or the new settings and the other data sets must be unchanged.
#   load run: `TAV 1` over FILES files (default 20000) with no wait starts one program per
#     file (the recorder's log counts them); zombies among TAV's children are sampled.
#   refused launches: the same run under a process limit (as root an unprivileged user through
#     setpriv plus prlimit --nproc) must end with the launch error, within a time limit.
# Usage: scripts/robust.sh [crash|load|refuse|all]   (env: KILLS, FILES, TAV_BUILD_DIR)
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
  cp "$bin/TAV" "$bin/libVEDA1.so" "$dir/"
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

crash_loop() {
  local dir=$work/crash mixed=0 neighbours=0 torn=0 strays=0 status
  mkdir -p "$dir"
  "$driver" init "$dir" || { echo "crash loop: init failed"; failed=1; return; }
  for ((i = 1; i <= kills; i++)); do
    "$driver" run "$dir" 2>/dev/null &
    local pid=$!
    sleep "0.0$((RANDOM % 90 + 10))"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    "$driver" check "$dir"
    status=$?
    ((status & 1)) && ((mixed++))
    ((status & 2)) && ((neighbours++))
    ((status & 4)) && ((torn++))
    if compgen -G "$dir/.TAV.*.tmp*" >/dev/null; then
      ((strays++))
      rm -f "$dir"/.TAV.*.tmp*
    fi
  done
  echo "crash loop: $kills kills; settings neither old nor new: $mixed;" \
    "other data sets changed: $neighbours; data set 2 torn: $torn;" \
    "kills that left a temporary settings file: $strays"
  ((mixed + neighbours + torn > 0)) && failed=1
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
  load) load_run ;;
  refuse) refused_run ;;
  all) crash_loop; load_run; refused_run ;;
  *) echo "usage: $0 [crash|load|refuse|all]"; exit 64 ;;
esac
exit "$failed"
