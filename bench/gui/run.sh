#!/usr/bin/env bash
# Time from process start to the main window mapped on an X display, and the resident memory
# then, for TAV (fresh program folder each start) and for a minimal Qt Widgets program.
# Usage: bench/gui/run.sh [build folder] [starts]   (runs itself under xvfb-run)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
starts=${2:-15}
if [ -z "${TAV_BENCH_IN_XVFB:-}" ]; then
  cmake --build "$build" --target TAV bench_gui_minimal >/dev/null
  unset QT_QPA_PLATFORM
  TAV_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$starts"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp
mkdir -m 700 "$XDG_RUNTIME_DIR" "$TMPDIR"

# One start: prints "<milliseconds> <resident KiB>".
measure() {
  local title=$1; shift
  local t0 t1 pid
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  local tries=0
  until xwininfo -root -tree 2>/dev/null | grep -qF "\"$title\""; do
    tries=$((tries + 1))
    if [ "$tries" -gt 2000 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "no window \"$title\" from $*" >&2
      kill "$pid" 2>/dev/null || true
      exit 1
    fi
    sleep 0.004
  done
  t1=$(date +%s%N)
  sleep 0.3  # let the first paint settle before reading the memory
  local rss
  rss=$(awk '/^VmRSS/ {print $2}' /proc/$pid/status)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$(( (t1 - t0) / 1000000 )) $rss"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

run_many() {
  local name=$1 title=$2; shift 2
  local out=$work/$name.txt
  : >"$out"
  for _ in $(seq "$starts"); do
    if [ "$name" = tav ]; then
      rm -rf "$work/prog"; mkdir "$work/prog"
      cp "$build/bin/TAV" "$build/bin/libVEDA1.so" "$build/bin/libTAVwindows.so" "$build/bin/TAV.V" "$work/prog/"
    fi
    measure "$title" "$@" >>"$out"
  done
  echo "$name $(cut -d' ' -f1 "$out" | median) $(cut -d' ' -f2 "$out" | median)"
}

minimal=$(run_many minimal "minimal window" "$build/bench/bin/bench_gui_minimal")
tav=$(run_many tav "ＴＡＶ for WIN" "$work/prog/TAV")
read -r _ mt mm <<<"$minimal"
read -r _ tt tm <<<"$tav"
echo "starts each: $starts (median)"
printf '%-10s %8s %10s\n' program "ms" "RSS KiB"
printf '%-10s %8s %10s\n' minimal "$mt" "$mm" TAV "$tt" "$tm"
awk -v a="$tt" -v b="$mt" -v c="$tm" -v d="$mm" \
  'BEGIN {printf "ratio      %8.2f %10.2f   (goal: at most 1.50 each)\n", a / b, c / d}'
