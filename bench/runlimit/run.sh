#!/usr/bin/env bash
# Launch rates of TAV with a limit of programs at once, with the run log on and off, side by
# side with find -exec, xargs -n1, xargs -P <cores>, GNU parallel -j <cores> (when installed)
# and a bare posix_spawn loop. Every figure is measured until the launcher and every program
# it started have ended (bench_time_all), except the spawn loop (its starts only). Each figure
# is the best of REPEAT runs (3 unless set): on a shared machine the slow runs are the noise.
# Usage: [REPEAT=n] bench/runlimit/run.sh [build-dir] [files-for-true] [files-for-sleep]
set -euo pipefail
build=$(realpath "${1:-build}")
n_true=${2:-2000}
n_sleep=${3:-200}
cores=$(nproc)
repeat=${REPEAT:-3}
bin=$build/bin
tools=$build/bench/bin
work=$(mktemp -d /tmp/tav-runlimit-XXXXXX)
trap 'rm -rf "$work"' EXIT

prog=$work/prog
mkdir -p "$prog" "$work/true" "$work/sleep"
cp "$bin/TAV" "$bin/libVEDA1.so" "$bin/libTAVwindows.so" "$bin/TAV.V" "$prog/"
for i in $(seq 1 "$n_true"); do : > "$work/true/f$i"; done
for i in $(seq 1 "$n_sleep"); do : > "$work/sleep/f$i"; done
true_prog=/bin/true
sleep_prog=$tools/bench_sleep50

# Data sets: 1-3 /bin/true with limits 1, cores, 0; 4-6 the sleeper with the same limits;
# no beep, no message, the log switch as given.
set_options() {
    local sets=() program group limit
    for program in "$true_prog" "$sleep_prog"; do
        group=$work/true/*
        [ "$program" = "$sleep_prog" ] && group=$work/sleep/*
        for limit in 1 "$cores" 0; do sets+=("$program|$group|max_running=$limit"); done
    done
    "$tools/bench_program_folder" "$prog" --option "flag_not_log1=$1" "${sets[@]}"
}

# The best (lowest) of repeat timings of the command.
best() {
    local best_t="" t i
    for ((i = 0; i < repeat; i++)); do
        t=$("$@")
        best_t=$(python3 -c "import sys; print(min(float(x) for x in sys.argv[1:] if x))" $best_t "$t")
    done
    echo "$best_t"
}
seconds() { best one_time "$@"; }
one_time() { "$tools/bench_time_all" "$@" 2> /dev/null | tail -1; }
rate() { python3 -c "import sys; print('%.0f' % (int(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }
row() { printf '| %s | %s | %s |\n' "$1" "$2" "$3"; }

measure_set() {  # name files program dir first-data-set
    local name=$1 n=$2 program=$3 dir=$4 first=$5 t
    echo
    echo "### $name: $n files, $(basename "$program")"
    echo
    echo "| launcher | seconds | launches per second |"
    echo "|---|---|---|"
    t=$(seconds find "$dir" -type f -exec "$program" {} \;); row "find -exec" "$t" "$(rate "$n" "$t")"
    t=$(seconds sh -c "find '$dir' -type f -print0 | xargs -0 -n1 '$program'")
    row "xargs -n1" "$t" "$(rate "$n" "$t")"
    t=$(seconds sh -c "find '$dir' -type f -print0 | xargs -0 -n1 -P $cores '$program'")
    row "xargs -n1 -P $cores" "$t" "$(rate "$n" "$t")"
    if command -v parallel > /dev/null; then
        t=$(seconds sh -c "find '$dir' -type f -print0 | parallel -0 -j $cores '$program' {}")
        row "GNU parallel -j $cores ($(parallel --version | head -1))" "$t" "$(rate "$n" "$t")"
    fi
    t=$(best "$tools/bench_spawn_loop" "$n" "$program"); row "posix_spawn loop, no wait (starts only)" "$t" "$(rate "$n" "$t")"
    local log
    for log in 0 1; do
        set_options "$log"
        local label="log on"
        [ "$log" = 1 ] && label="log off"
        local i=0 limit
        for limit in 1 "$cores" 0; do
            t=$(cd "$prog" && seconds ./TAV $((first + i)))
            row "TAV, limit $limit, $label" "$t" "$(rate "$n" "$t")"
            i=$((i + 1))
        done
        rm -f "$prog/TAV.LOG" "$prog/TAV.LOG.1"
    done
}

echo "Machine: $cores cores, $(uname -sr); best of $repeat runs"
measure_set "Programs that do nothing" "$n_true" "$true_prog" "$work/true" 1
measure_set "Programs that sleep 50 ms" "$n_sleep" "$sleep_prog" "$work/sleep" 4
