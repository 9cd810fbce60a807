#!/usr/bin/env bash
# A watch's costs: the latency from a file's close to its program's start (median of 200
# files written one after another), a burst of N files copied into the watched folder at
# once beside a normal run of the same files, and the wake-ups of a watch of 50 idle folders
# (as many as a target group's 260 bytes name; voluntary context switches a second over 10 s,
# read from /proc).
# Usage: bench/watch/run.sh [build-dir] [burst-files]
set -euo pipefail
build=$(realpath "${1:-build}")
burst=${2:-10000}
bin=$build/bin
work=$(mktemp -d /tmp/tav-watch-bench-XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
prog=$work/prog
mkdir -p "$prog"
cp "$bin/TAV" "$bin/libVEDA1.so" "$bin/libTAVwindows.so" "$bin/TAV.V" "$prog/"
export TMPDIR=$work
# The stamp program: the time it started and its file, one line each.
cat > "$work/stamp" <<'SH'
#!/bin/sh
echo "$(date +%s%N) $1" >> "$STAMP_LOG"
SH
chmod +x "$work/stamp"
export STAMP_LOG=$work/stamps
mkdir -p "$work/in" "$work/burst" "$work/idle"
for i in $(seq 1 50); do mkdir -p "$work/idle/$i"; done
idle_group=$(for i in $(seq 1 50); do printf '%s/*;' "$i"; done)
idle_group=${idle_group%;}
"$build/bench/bin/bench_program_folder" "$prog" "$work/stamp|$work/in/*.txt" \
    "/bin/true|$work/burst/*.dat" "/bin/true|$idle_group"

# Lines of file that match pattern; 0 when there are none or no file (grep -c says 0 and
# fails when none match).
count_lines() { local n; n=$(grep -c "$2" "$1" 2>/dev/null) || true; echo "${n:-0}"; }
wait_for_lines() {  # file count
    while [ "$(count_lines "$1" .)" -lt "$2" ]; do sleep 0.01; done
}
launch_lines() { count_lines "$prog/TAV.LOG" $'^[0-9]'; }

echo "== latency from close to start (data set 1, a /bin/sh stamp program)"
"$prog/TAV" --watch 1 < /dev/null > "$work/watch1.err" 2>&1 &
watch_pid=$!
sleep 1
python3 - "$work/in" "$STAMP_LOG" <<'PY'
import os, sys, time, statistics
folder, log = sys.argv[1:]
lat = []
for i in range(200):
    path = os.path.join(folder, 'f%d.txt' % i)
    with open(path, 'w') as f:
        f.write('x')
    closed = time.time_ns()
    while True:
        try:
            lines = open(log).read().split('\n')
        except FileNotFoundError:
            lines = []
        done = [l for l in lines if l.endswith(' ' + path)]
        if done:
            lat.append((int(done[0].split()[0]) - closed) / 1e6)
            break
        time.sleep(0.0005)
lat.sort()
print('files %d, median %.1f ms, 90th %.1f ms, max %.1f ms' % (
    len(lat), statistics.median(lat), lat[int(len(lat) * 0.9)], lat[-1]))
PY
kill -TERM $watch_pid; wait $watch_pid 2>/dev/null || true

echo "== a burst of $burst files copied in at once, beside a normal run of the same files"
mkdir -p "$work/src"
for i in $(seq 1 "$burst"); do : > "$work/src/f$i.dat"; done
rm -f "$prog/TAV.LOG"
"$prog/TAV" --watch-new 2 < /dev/null > "$work/watch2.err" 2>&1 &
watch_pid=$!
sleep 1
start=$(date +%s%N)
cp "$work/src/"*.dat "$work/burst/"
while [ "$(launch_lines)" -lt "$burst" ]; do sleep 0.01; done
end=$(date +%s%N)
kill -TERM $watch_pid; wait $watch_pid 2>/dev/null || true
watch_ms=$(( (end - start) / 1000000 ))
rm -f "$prog/TAV.LOG"
start=$(date +%s%N)
"$prog/TAV" 2 < /dev/null > /dev/null 2>&1
end=$(date +%s%N)
run_ms=$(( (end - start) / 1000000 ))
echo "watch: $burst launches in $watch_ms ms (copy included); normal run: $run_ms ms"

echo "== wake-ups of a watch of 50 idle folders over 10 s"
(cd "$work/idle" && exec "$prog/TAV" --watch 3 < /dev/null > "$work/watch3.err" 2>&1) &
watch_pid=$!
sleep 2
before=$(awk '/voluntary_ctxt_switches/ {s += $2} END {print s}' /proc/$watch_pid/status)
cpu_before=$(awk '{print $14 + $15}' /proc/$watch_pid/stat)
sleep 10
after=$(awk '/voluntary_ctxt_switches/ {s += $2} END {print s}' /proc/$watch_pid/status)
cpu_after=$(awk '{print $14 + $15}' /proc/$watch_pid/stat)
kill -TERM $watch_pid; wait $watch_pid 2>/dev/null || true
echo "wake-ups: $(( (after - before) / 10 )) a second; CPU ticks in 10 s: $(( cpu_after - cpu_before ))"
