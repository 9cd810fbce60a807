#!/usr/bin/env bash
# A single-node Slurm cluster of its own on this machine, for the tests and benchmarks of
# runs on Slurm: munged, slurmctld and slurmd on localhost, with a configuration, state,
# spool, logs and ports of their own in DIR. Nothing outside DIR is changed.
#
#   scripts/slurm-cluster.sh start DIR   starts it; DIR/cluster.env then names SLURM_CONF
#   scripts/slurm-cluster.sh stop DIR    cancels its jobs, stops the daemons it started
#
# start ends with status 0 when the cluster is up, 77 when it cannot be had here (the Slurm
# or munge packages are missing, or the daemons do not come up); DIR/unavailable then says
# why. DIR/cluster.env holds the lines SLURM_CONF=... and TAV_SLURM_BIN=... (where the
# commands are).
set -uo pipefail

action=${1:-}
dir=${2:-}
if [ -z "$action" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
conf=$dir/slurm.conf
skip=77

unavailable() {
  echo "$*" >"$dir/unavailable"
  echo "slurm-cluster: $*" >&2
  exit "$skip"
}

# The id in a pid file, when that process still runs.
running_pid() {
  local pid
  [ -f "$1" ] || return 1
  pid=$(cat "$1" 2>/dev/null) || return 1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && echo "$pid"
}

# Ends the process named by a pid file and waits (up to 10 s) until it is gone.
stop_pid_file() {
  local pid i
  pid=$(running_pid "$1") || return 0
  kill "$pid" 2>/dev/null
  for i in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null
}

stop() {
  if [ -f "$conf" ] && [ -n "$(running_pid "$dir/slurmctld.pid")" ]; then
    SLURM_CONF=$conf timeout 10 scancel --user="$(id -un)" >/dev/null 2>&1
  fi
  stop_pid_file "$dir/slurmd.pid"
  stop_pid_file "$dir/slurmctld.pid"
  stop_pid_file "$dir/munged.pid"
  rm -f "$dir/cluster.env"
}

# Two free TCP ports on localhost.
free_ports() {
  python3 - <<'EOF'
import socket
socks = []
for _ in range(2):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    socks.append(s)
print(" ".join(str(s.getsockname()[1]) for s in socks))
EOF
}

start() {
  rm -f "$dir/unavailable" "$dir/cluster.env"
  local missing=()
  for command in munged mungekey slurmctld slurmd sbatch squeue scontrol scancel sinfo; do
    command -v "$command" >/dev/null 2>&1 || [ -x "/usr/sbin/$command" ] || missing+=("$command")
  done
  [ ${#missing[@]} -eq 0 ] ||
    unavailable "Slurm or munge is not installed (missing: ${missing[*]}; Debian: slurm-wlm munge)"
  export PATH=$PATH:/usr/sbin

  stop
  rm -rf "$dir/state" "$dir/spool"
  mkdir -p "$dir/munge" "$dir/state" "$dir/spool"
  chmod 0700 "$dir/munge"
  local user host ports ctld_port node_port cpus
  user=$(id -un)
  host=$(hostname -s)
  read -r ctld_port node_port <<<"$(free_ports)" || unavailable "no free ports"
  cpus=$(nproc)
  [ "$cpus" -gt 16 ] && cpus=16

  rm -f "$dir/munge/munge.key"
  mungekey --create --keyfile="$dir/munge/munge.key" >/dev/null 2>&1 ||
    unavailable "mungekey cannot make a key"
  chmod 0400 "$dir/munge/munge.key"
  munged --force --socket="$dir/munge/munge.socket" --key-file="$dir/munge/munge.key" \
    --pid-file="$dir/munged.pid" --log-file="$dir/munged.log" \
    --seed-file="$dir/munge/munged.seed" >>"$dir/munged.log" 2>&1 ||
    unavailable "munged does not start: $(tail -n 3 "$dir/munged.log" | tr '\n' ' ')"

  cat >"$conf" <<EOF
ClusterName=tavtest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SchedulerType=sched/builtin
SchedulerParameters=batch_sched_delay=0,default_queue_depth=1000,sched_interval=1
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MaxArraySize=20001
MaxJobCount=100000
MinJobAge=3600
KillWait=2
SlurmctldTimeout=30
SlurmdTimeout=60
SlurmctldParameters=enable_configless
NodeName=tavnode NodeAddr=127.0.0.1 NodeHostname=$host CPUs=$cpus State=UNKNOWN
PartitionName=tav Nodes=tavnode Default=YES MaxTime=INFINITE State=UP OverSubscribe=FORCE:4
EOF
  export SLURM_CONF=$conf
  slurmctld -i -f "$conf" >>"$dir/slurmctld.out" 2>&1 ||
    unavailable "slurmctld does not start: $(tail -n 3 "$dir/slurmctld.log" 2>/dev/null | tr '\n' ' ')"
  slurmd -N tavnode -f "$conf" >>"$dir/slurmd.out" 2>&1 ||
    unavailable "slurmd does not start: $(tail -n 3 "$dir/slurmd.log" 2>/dev/null | tr '\n' ' ')"

  # Up when the node takes jobs (at most 30 s).
  local i state=""
  for i in $(seq 150); do
    state=$(timeout 5 sinfo -h -n tavnode -o %t 2>/dev/null | head -n 1)
    case "$state" in idle|mix|alloc) break ;; esac
    sleep 0.2
  done
  case "$state" in
    idle|mix|alloc) ;;
    *)
      local why
      why=$(tail -n 3 "$dir/slurmd.log" "$dir/slurmctld.log" 2>/dev/null | tr '\n' ' ')
      stop
      unavailable "the single-node cluster does not come up (node state '$state'): $why"
      ;;
  esac
  printf 'SLURM_CONF=%s\nTAV_SLURM_BIN=%s\n' "$conf" "$(dirname "$(command -v sbatch)")" \
    >"$dir/cluster.env"
  echo "slurm-cluster: up in $dir (controller port $ctld_port, node port $node_port)"
}

case "$action" in
  start) start ;;
  stop) stop ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
