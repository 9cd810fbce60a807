#!/usr/bin/env bash
# Launch rate of TAV with the programs' output kept and not, side by side in one run:
# `TAV N` over FILES files (20,000 unless given) with /bin/true, no limit of programs at once,
# the run log on, once with keep_output 0 and once with 1. Each figure is measured until TAV
# and every program it started have ended (bench_time_all) and is the best of REPEAT runs
# (3 unless set), the two taken in turn so that a drift of the machine's speed hits both.
# Usage: [REPEAT=n] bench/output/run.sh [build-dir] [files]
set -euo pipefail
build=$(realpath "${1:-build}")
files=${2:-20000}
repeat=${REPEAT:-3}
bin=$build/bin
tools=$build/bench/bin
work=$(mktemp -d /tmp/tav-output-XXXXXX)
trap 'rm -rf "$work"' EXIT

prog=$work/prog
mkdir -p "$prog" "$work/files"
cp "$bin/TAV" "$bin/libVEDA1.so" "$bin/libTAVwindows.so" "$bin/TAV.V" "$prog/"
(cd "$work/files" && seq -f 'f%g' 1 "$files" | xargs touch)

# Data sets 1 (output not kept) and 2 (kept): /bin/true over every file, no wait, no limit.
"$tools/bench_program_folder" "$prog" "/bin/true|$work/files/*" "/bin/true|$work/files/*|keep_output=1"

best() { sort -g | head -1; }
time_one() {  # data set: seconds until TAV and its programs have ended
    rm -rf "$prog/TAV.OUT" "$prog/TAV.LOG" "$prog/TAV.LOG."*
    (cd "$prog" && "$tools/bench_time_all" ./TAV "$1" < /dev/null 2> /dev/null)
}
off=(); on=()
for _ in $(seq 1 "$repeat"); do
    off+=("$(time_one 1)")
    on+=("$(time_one 2)")
done
# One check that the output really was kept: a file per launch.
kept=$(find "$prog/TAV.OUT" -name '*.out' | wc -l)
t_off=$(printf '%s\n' "${off[@]}" | best)
t_on=$(printf '%s\n' "${on[@]}" | best)
python3 - "$files" "$t_off" "$t_on" "$kept" <<'PY'
import sys
files, off, on, kept = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
print('| %s files, /bin/true, no limit | seconds | launches per second |' % format(files, ','))
print('|---|---|---|')
print('| output not kept | %.2f | %s |' % (off, format(round(files / off), ',')))
print('| output kept (TAV.OUT) | %.2f | %s |' % (on, format(round(files / on), ',')))
print()
print('kept: %.1f %% of the launch rate without (%d files written)' % (100 * off / on, kept))
PY
