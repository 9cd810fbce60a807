#!/usr/bin/env bash
# First paint of the main window: time from QApplication::exec to the first paint event and
# the resident memory then, for TAV (a fresh program folder each start, so every start is a
# first start) and for a minimal Qt Widgets program, the two started in turn. Measured by a
# preloaded stand-in for exec (first_paint.cpp) that ends the program at its first paint;
# the whole start to that paint is timed from outside as well. Offscreen, then under X. The
# minimal program runs twice: with an English menu and with a Japanese one (minimal-ja).
# Usage: [BEFORE=other build folder] bench/gui/run.sh [build folder] [starts]   (the X part
# runs under xvfb-run; BEFORE: TAV of that build is started in turn as well, tav-before)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
starts=${2:-21}
before=${BEFORE:+$(realpath "$BEFORE")}
if [ -z "${TAV_BENCH_PART:-}" ]; then
  cmake --build "$build" --target TAV TAVwindows bench_gui_minimal bench_gui_first_paint >/dev/null
  TAV_BENCH_PART=offscreen QT_QPA_PLATFORM=offscreen "$0" "$build" "$starts"
  unset QT_QPA_PLATFORM
  TAV_BENCH_PART=x exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$starts"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp
mkdir -m 700 "$XDG_RUNTIME_DIR" "$TMPDIR"
shim=$build/bench/bin/libbench_gui_first_paint.so

# One start; appends "<exec() to paint ms> <RSS KiB> <process exec to first endPaint ms>
# <start to exit ms>" to $1.
measure() {
  local out=$1; shift
  local t0 t1
  : >"$work/one"
  t0=$(date +%s%N)
  # The stand-in goes into the measured program alone, the time is taken just before its exec.
  FIRST_PAINT_OUT=$work/one timeout 20 sh -c \
    'FIRST_PAINT_T0=$(date +%s%N) LD_PRELOAD=$0 exec "$@"' "$shim" "$@" >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  if [ ! -s "$work/one" ]; then echo "no paint from $*" >&2; exit 1; fi
  echo "$(cat "$work/one") $(( (t1 - t0) / 1000000 ))" >>"$out"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

: >"$work/minimal"; : >"$work/minimal-ja"; : >"$work/tav"; : >"$work/tav-before"
programs="minimal minimal-ja tav"
[ -n "$before" ] && programs="$programs tav-before"
for _ in $(seq "$starts"); do
  measure "$work/minimal" "$build/bench/bin/bench_gui_minimal"
  measure "$work/minimal-ja" "$build/bench/bin/bench_gui_minimal" ja
  rm -rf "$work/prog"; mkdir "$work/prog"
  cp "$build/bin/TAV" "$build/bin/libVEDA1.so" "$build/bin/libTAVwindows.so" \
     "$build/bin/TAV.V" "$work/prog/"
  measure "$work/tav" "$work/prog/TAV"
  if [ -n "$before" ]; then
    rm -rf "$work/prog"; mkdir "$work/prog"
    cp "$before/bin/TAV" "$before/bin/libVEDA1.so" "$before/bin/libTAVwindows.so" \
       "$before/bin/TAV.V" "$work/prog/"
    measure "$work/tav-before" "$work/prog/TAV"
  fi
done
column() { cut -d' ' -f"$2" "$work/$1" | median; }
echo "== $TAV_BENCH_PART: $starts starts each, in turn (medians)"
printf '%-10s %16s %10s %18s %16s\n' program "exec()->paint ms" "RSS KiB" "exec->endPaint ms" \
  "start->exit ms"
for p in $programs; do
  printf '%-10s %16s %10s %18s %16s\n' "$p" "$(column $p 1)" "$(column $p 2)" "$(column $p 3)" \
    "$(column $p 4)"
done
awk -v a="$(column tav 1)" -v b="$(column minimal 1)" -v c="$(column tav 2)" \
    -v d="$(column minimal 2)" -v e="$(column tav 3)" -v f="$(column minimal 3)" \
    -v g="$(column tav 4)" -v h="$(column minimal 4)" \
  'BEGIN {printf "ratio      %16.2f %10.2f %18.2f %16.2f   (goal: at most 1.20)\n", a / b, c / d, e / f, g / h}'
awk -v a="$(column tav 1)" -v b="$(column minimal-ja 1)" -v c="$(column tav 2)" \
    -v d="$(column minimal-ja 2)" -v e="$(column tav 3)" -v f="$(column minimal-ja 3)" \
    -v g="$(column tav 4)" -v h="$(column minimal-ja 4)" \
  'BEGIN {printf "ratio-ja   %16.2f %10.2f %18.2f %16.2f   (against the Japanese menu)\n", a / b, c / d, e / f, g / h}'
if [ -n "$before" ]; then
  awk -v a="$(column tav-before 1)" -v b="$(column minimal 1)" -v c="$(column tav-before 2)" \
      -v d="$(column minimal 2)" -v e="$(column tav-before 3)" -v f="$(column minimal 3)" \
      -v g="$(column tav-before 4)" -v h="$(column minimal 4)" \
    'BEGIN {printf "ratio-bef  %16.2f %10.2f %18.2f %16.2f   (the build BEFORE)\n", a / b, c / d, e / f, g / h}'
fi
