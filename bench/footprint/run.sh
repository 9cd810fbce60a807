#!/usr/bin/env bash
# What TAV itself costs around the programs it starts, for two builds side by side in one run
# (e.g. the build of an earlier commit and the current one), each with its reference:
#   memory   peak RSS of `TAV N` over 1,000 and SMALL_MAX files of /bin/true, limit none and
#            the number of cores, the run log on and off
#   walk     getdents64 calls of `TAV N` over DIR_NAMES names that match nothing (strace -c),
#            with standard error a pipe and a terminal (script: the progress line shows the
#            total), against one `find` walk
#   dry run  `TAV -n`: time to its first line and to its end, peak RSS at 1,000 and
#            DRY_MAX files, against `find -print`
#   launch   system calls a launch of TAV (strace -c, the programs not followed) and the
#            launch rate without a limit against a bare posix_spawn loop, in interleaved rounds
#   TAV.INI  `TAV --list` with a TAV.INI of INI_MB megabytes: time and peak RSS, and how often
#            TAV.INI is opened by `TAV N`
#   RUNPATH  of the program in the build folder
# Usage: bench/footprint/run.sh BUILD_A [BUILD_B]   (names the builds A and B in the tables)
# Sizes: SMALL_MAX (100000), DRY_MAX (100000), DIR_NAMES (100000), LAUNCHES (20000),
# ROUNDS (7), INI_MB (100); SECTIONS (all: "memory walk dry launch ini runpath") picks some.
set -euo pipefail
builds=()
for b in "$@"; do builds+=("$(realpath "$b")"); done
[ ${#builds[@]} -ge 1 ] || { echo "usage: $0 BUILD_A [BUILD_B]" >&2; exit 2; }
small_max=${SMALL_MAX:-100000}
dry_max=${DRY_MAX:-100000}
dir_names=${DIR_NAMES:-100000}
rounds=${ROUNDS:-7}
launches=${LAUNCHES:-20000}
sections=" ${SECTIONS:-memory walk dry launch ini runpath} "
wanted() { [[ $sections == *" $1 "* ]]; }
ini_mb=${INI_MB:-100}
cores=$(nproc)
# The data sets and settings are written by the last build's tool.
program_folder=${builds[-1]}/bench/bin/bench_program_folder
work=$(mktemp -d /tmp/tav-footprint-XXXXXX)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/tmp
mkdir -m 700 "$TMPDIR"
unset DISPLAY WAYLAND_DISPLAY

# Files: N empty files each in files-N/.
make_files() {
    local n=$1 dir=$work/files-$1
    [ -d "$dir" ] && return
    mkdir -p "$dir"
    (cd "$dir" && seq -f 'f%06g.txt' 1 "$n" | xargs touch)
}

# A program folder of build $1 named $2 whose data sets are those given as
# "program|group|limit|log[|keep]" (the log switch is for the whole folder: the last one
# counts; keep 1 keeps each program's output in TAV.OUT).
make_folder() {
    local build=$1 dir=$2
    shift 2
    rm -rf "$dir"
    mkdir -p "$dir"
    cp "$build/bin/TAV" "$build/bin/libVEDA1.so" "$build/bin/libTAVwindows.so" "$dir/"
    local sets=() log_off=0 spec program group limit keep
    for spec in "$@"; do
        IFS='|' read -r program group limit log_off keep <<<"$spec"
        sets+=("$program|$group|max_running=$limit|keep_output=${keep:-0}")
    done
    "$program_folder" "$dir" --option "flag_not_log1=$log_off" "${sets[@]}"
    # A TAV.INI that has been there a while, as a user's is.
    touch -d '1 hour ago' "$dir/TAV.INI"
}

# Peak RSS in KiB and wall seconds of one command: "<kib> <seconds>".
# (The command's own exit status does not matter here.)
peak() { { /usr/bin/time -f '%M %e' "$@" 2>&1 >/dev/null </dev/null || true; } | tail -1; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
name_of() { [ "$1" = 0 ] && echo A || echo B; }

echo "Machine: $cores cores, $(uname -sr), load $(cut -d' ' -f1-3 /proc/loadavg)"
for i in "${!builds[@]}"; do echo "Build $(name_of "$i"): ${builds[$i]}"; done

# ------------------------------------------------------------------------------ memory
if wanted memory; then
make_files 1000
make_files "$small_max"
echo
echo "### Peak RSS of TAV N with /bin/true (KiB)"
echo
echo "| build | limit | log | output kept | 1,000 files | $small_max files | difference |"
echo "|---|---|---|---|---|---|---|"
for i in "${!builds[@]}"; do
    # limit, log switch (0 on), keep_output
    for config in "0 0 0" "$cores 0 0" "0 1 0" "$cores 1 0" "0 0 1" "$cores 0 1"; do
        read -r limit log keep <<<"$config"
        f=$work/mem-$i
        make_folder "${builds[$i]}" "$f" "/bin/true|$work/files-1000/*.txt|$limit|$log|$keep" \
            "/bin/true|$work/files-$small_max/*.txt|$limit|$log|$keep"
        small=$(cd "$f" && peak ./TAV 1 | cut -d' ' -f1)
        large=$(cd "$f" && peak ./TAV 2 | cut -d' ' -f1)
        label=on
        [ "$log" = 1 ] && label=off
        kept=no
        [ "$keep" = 1 ] && kept=yes
        echo "| $(name_of "$i") | $limit | $label | $kept | $small | $large | $((large - small)) |"
    done
done

fi

# -------------------------------------------------------------------------------- walk
if wanted walk; then
mkdir -p "$work/names"
if [ -z "$(ls -A "$work/names")" ]; then
    (cd "$work/names" && seq -f 'n%06g.dat' 1 "$dir_names" | xargs touch)
fi
echo
echo "### getdents64 of TAV N over $dir_names names that match nothing"
echo
echo "| command | getdents64 calls | stat-like calls |"
echo "|---|---|---|"
calls_counted() {
    awk '$NF=="getdents64"{g=$4} $NF~/^(newfstatat|statx|stat|lstat|fstatat64)$/{s+=$4}
         END {print (g?g:0), (s?s:0)}' "$work/strace"
}
count_calls() {  # prints "<getdents64> <stat family>"
    strace -f -c -o "$work/strace" "$@" >/dev/null 2>&1 </dev/null || true
    calls_counted
}
count_calls_on_terminal() {  # the same with standard input, output and error a terminal
    script -qec "strace -f -c -o '$work/strace' $*" /dev/null >/dev/null 2>&1 </dev/null || true
    calls_counted
}
read -r g s < <(count_calls find "$work/names" -maxdepth 1 -name '*.txt')
echo "| find -maxdepth 1 -name '*.txt' | $g | $s |"
for i in "${!builds[@]}"; do
    f=$work/walk-$i
    make_folder "${builds[$i]}" "$f" "/bin/true|$work/names/*.txt|0|1"
    read -r g s < <(cd "$f" && count_calls ./TAV 1)
    echo "| TAV N, build $(name_of "$i") | $g | $s |"
    read -r g s < <(cd "$f" && count_calls_on_terminal ./TAV 1)
    echo "| TAV N on a terminal, build $(name_of "$i") | $g | $s |"
done

fi

# ----------------------------------------------------------------------------- dry run
if wanted dry; then
make_files 10000
make_files "$dry_max"
echo
echo "### Dry run TAV -n (median of $rounds in turn; seconds, KiB)"
echo
echo "| files | command | first line | whole | peak RSS |"
echo "|---|---|---|---|---|"
first_and_whole() {  # prints "<first line s> <whole s>"
    python3 - "$@" <<'PY'
import subprocess, sys, time
t0 = time.monotonic()
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
p.stdout.readline()
t1 = time.monotonic()
p.stdout.read()
p.wait()
print('%.4f %.4f' % (t1 - t0, time.monotonic() - t0))
PY
}
for n in 1000 10000 "$dry_max"; do
    for i in "${!builds[@]}"; do
        make_folder "${builds[$i]}" "$work/dry-$i" "/bin/true|$work/files-$n/*.txt|0|1"
    done
    : >"$work/find-first"; : >"$work/find-whole"
    for i in "${!builds[@]}"; do : >"$work/tav-first-$i"; : >"$work/tav-whole-$i"; done
    for _ in $(seq "$rounds"); do
        read -r a b < <(first_and_whole find "$work/files-$n" -name '*' -type f -print)
        echo "$a" >>"$work/find-first"; echo "$b" >>"$work/find-whole"
        for i in "${!builds[@]}"; do
            read -r a b < <(cd "$work/dry-$i" && first_and_whole ./TAV -n 1)
            echo "$a" >>"$work/tav-first-$i"; echo "$b" >>"$work/tav-whole-$i"
        done
    done
    rss=$(peak find "$work/files-$n" -type f -print | cut -d' ' -f1)
    echo "| $n | find -print | $(median <"$work/find-first") | $(median <"$work/find-whole") | $rss |"
    for i in "${!builds[@]}"; do
        rss=$(cd "$work/dry-$i" && peak ./TAV -n 1 | cut -d' ' -f1)
        echo "| $n | TAV -n, build $(name_of "$i") | $(median <"$work/tav-first-$i") |" \
            "$(median <"$work/tav-whole-$i") | $rss |"
    done
done

fi

# ------------------------------------------------------------------------------ launch
if wanted launch; then
make_files "$launches"
echo
echo "### Launches without a limit, $launches files of /bin/true, log on"
echo
spawn_loop=${builds[-1]}/bench/bin/bench_spawn_loop
time_all=${builds[-1]}/bench/bin/bench_time_all
echo "| build | system calls a launch (TAV's own) | of them spawning | launches a second | spawn loop a second | ratio (median of $rounds rounds) |"
echo "|---|---|---|---|---|---|"
for i in "${!builds[@]}"; do
    f=$work/launch-$i
    make_folder "${builds[$i]}" "$f" "/bin/true|$work/files-$launches/*.txt|0|0"
    (cd "$f" && strace -c -o "$work/calls" ./TAV 1 >/dev/null 2>&1 </dev/null) || true
    rm -f "$f/TAV.LOG"*
    total=$(awk '$NF=="total"{print $4}' "$work/calls")
    spawn=$(awk '$NF~/^(clone|clone3|vfork|execve)$/{s+=$4} END{print s+0}' "$work/calls")
    per=$(python3 -c "print('%.1f' % ($total / $launches))")
    per_spawn=$(python3 -c "print('%.1f' % ($spawn / $launches))")
    : >"$work/ratios"; : >"$work/tav-rate"; : >"$work/loop-rate"
    for _ in $(seq "$rounds"); do
        t=$(cd "$f" && "$time_all" ./TAV 1 2>/dev/null | tail -1)
        rm -f "$f/TAV.LOG"*
        l=$("$spawn_loop" "$launches" /bin/true)
        python3 -c "print($launches / $t)" >>"$work/tav-rate"
        python3 -c "print($launches / $l)" >>"$work/loop-rate"
        python3 -c "print($l / $t)" >>"$work/ratios"
    done
    printf '| %s | %s | %s | %.0f | %.0f | %.2f |\n' "$(name_of "$i")" "$per" "$per_spawn" \
        "$(median <"$work/tav-rate")" "$(median <"$work/loop-rate")" "$(median <"$work/ratios")"
done
echo
echo "Calls of the last build's run (strace -c, TAV alone):"
echo
sed -n '1,30p' "$work/calls" | sed 's/^/    /'

fi

# ----------------------------------------------------------------------------- TAV.INI
if wanted ini; then
echo
echo "### TAV --list with a TAV.INI of $ini_mb MB; openings of TAV.INI by TAV N"
echo
echo "| build | --list seconds | --list peak RSS (KiB) | TAV.INI opened by TAV N |"
echo "|---|---|---|---|"
for i in "${!builds[@]}"; do
    f=$work/ini-$i
    make_folder "${builds[$i]}" "$f" "/bin/true|$work/files-1000/*.txt|0|1"
    (cd "$f" && strace -f -e trace=openat -o "$work/opens" ./TAV 1 >/dev/null 2>&1 </dev/null) || true
    opened=$(grep -c 'TAV.INI"' "$work/opens" || true)
    python3 - "$f/TAV.INI" "$ini_mb" <<'PY'
import sys
path, mb = sys.argv[1], int(sys.argv[2])
line = b'note%07d=' + b'x' * 40 + b'\r\n'
with open(path, 'ab') as f:
    f.write(b'[notes]\r\n')
    n = mb * 1024 * 1024 // len(line % 0)
    f.write(b''.join(line % k for k in range(n)))
PY
    read -r kib secs < <(cd "$f" && peak ./TAV --list)
    echo "| $(name_of "$i") | $secs | $kib | $opened |"
done

fi

# ----------------------------------------------------------------------------- RUNPATH
if wanted runpath; then
echo
echo "### RUNPATH of bin/TAV"
echo
for i in "${!builds[@]}"; do
    echo "- build $(name_of "$i"): $(readelf -d "${builds[$i]}/bin/TAV" | grep -oE 'runpath: \[.*\]')"
done
fi
