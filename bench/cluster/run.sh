#!/usr/bin/env bash
# A run on Slurm of N files with /bin/true on the single-node cluster of the tests
# (scripts/slurm-cluster.sh): how long the dry run and the submission take (a wrapper of
# sbatch on PATH notes when TAV calls it and when it returns), TAV's resident memory while it
# follows the tasks (sampled every second), the whole run, and whether every task's line
# reached TAV.LOG.
# Usage: bench/cluster/run.sh [build-dir] [files...]   (default: 1000 10000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(realpath "${1:-build}")
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000)
work=$(mktemp -d /tmp/tav-cluster-bench-XXXXXX)
cluster=$work/cluster
cleanup() {
  "$root/scripts/slurm-cluster.sh" stop "$cluster" > /dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
"$root/scripts/slurm-cluster.sh" start "$cluster"
# shellcheck disable=SC1091
. "$cluster/cluster.env"
export SLURM_CONF

# sbatch as TAV finds it on PATH: the real one, with the times around it noted.
mkdir -p "$work/wrap"
cat > "$work/wrap/sbatch" <<WRAP
#!/bin/sh
date +%s.%N >> "$work/sbatch.times"
"$TAV_SLURM_BIN/sbatch" "\$@"
status=\$?
date +%s.%N >> "$work/sbatch.times"
exit \$status
WRAP
chmod +x "$work/wrap/sbatch"
export PATH=$work/wrap:$PATH

prog=$work/prog
mkdir -p "$prog"
cp "$build/bin/TAV" "$build/bin/libVEDA1.so" "$build/bin/libTAVwindows.so" "$build/bin/TAV.V" "$prog/"

printf '| files | dry run (`TAV -n`) | TAV start to sbatch | sbatch | whole run | RSS while following, min / max | log lines |\n'
printf '|---|---|---|---|---|---|---|\n'
for n in "${counts[@]}"; do
  files=$work/files$n
  mkdir -p "$files"
  (cd "$files" && seq 1 "$n" | sed 's/^/f/' | xargs touch)
  "$build/bench/bin/bench_program_folder" "$prog" "/bin/true|$files/*|no_error_check=1|run_on=1"
  rm -f "$prog/TAV.LOG" "$prog"/TAV.LOG.* "$work/sbatch.times" "$work/rss"
  t0=$(date +%s.%N)
  (cd "$prog" && ./TAV -n 1 > /dev/null)
  t1=$(date +%s.%N)
  start=$(date +%s.%N)
  (cd "$prog" && exec ./TAV 1 < /dev/null > "$work/out" 2>&1) &
  pid=$!
  while kill -0 "$pid" 2> /dev/null; do
    awk '/VmRSS/ { print $2 }' "/proc/$pid/status" >> "$work/rss" 2> /dev/null || true
    sleep 1
  done
  wait "$pid" || true
  end=$(date +%s.%N)
  { read -r s0; read -r s1; } < "$work/sbatch.times"
  # The samples after sbatch returned: TAV follows the tasks then.
  following=$(awk -v skip="$(python3 -c "import math; print(math.ceil($s1 - $start))")" \
    'NR > skip' "$work/rss" | sort -n | sed -n '1p;$p' | tr '\n' ' ')
  lines=$(grep -cv '^#\|^Seq' "$prog/TAV.LOG" || true)
  printf '| %s | %.2f s | %.2f s | %.2f s | %.1f s | %s KiB | %s |\n' "$n" \
    "$(echo "$t1 - $t0" | bc)" "$(echo "$s0 - $start" | bc)" "$(echo "$s1 - $s0" | bc)" \
    "$(echo "$end - $start" | bc)" "$(echo "$following" | sed 's/ $//; s/ / \/ /')" "$lines"
done
