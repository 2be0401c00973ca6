#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A one-node Slurm cluster on this machine runs the README's array job of
# `varno convert` over a folder of corpus files, and the result must be
# what one machine makes:
#   - munged, slurmctld and slurmd start with a key, a config and state
#     folders written here (ports 6917/6918, nothing of the system's own
#     configuration is used or changed);
#   - `sbatch --wait --array=1-4` runs one shard per task (`--shard auto`);
#   - every output (drawings, logs) equals a one-machine run byte for byte
#     (both under one fixed clock, so the times in the files agree), and every
#     input is in exactly one shard's summary, with the same status.
# Usage: tests/cluster/slurm-check.sh BUILD_DIR
# Exit codes: 0 passed, 1 failed, 77 skipped (the daemons cannot run here:
# the reason is printed).
set -uo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
varno="$build/bin/varno"
corpus="${VARNO_CORPUS_DIR:-$here/../shared/corpus}"
shards=4
clock="2026-01-01 12:00:00"

skip() { echo "slurm-check: SKIPPED: $*"; exit 77; }
fail() { echo "slurm-check: FAILED: $*"; exit 1; }

[ -x "$varno" ] || fail "no $varno: build first"
for program in munged slurmctld slurmd sbatch scontrol faketime python3; do
  command -v "$program" > /dev/null || skip "$program is not installed (scripts/setup.sh installs it)"
done
[ "$(id -u)" -eq 0 ] || skip "the daemons are started as root here, and this is not root"
[ -d "$corpus" ] || skip "no corpus at $corpus"

work=$(mktemp -d /tmp/varno-slurm.XXXXXX)
chmod 755 "$work"
pids=()
stop() {
  # Only the daemons this script started, by their process ids.
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2> /dev/null
  done
  rm -rf "$work"
}
trap stop EXIT

# --- The inputs: every corpus file of a kind the suite converts, and the
# others (READMEs, STEP files) that a supplier's folder holds as well.
mkdir -p "$work/in"
for kind in emf wmf stl iges step; do
  [ -d "$corpus/$kind" ] && cp -r "$corpus/$kind" "$work/in/$kind"
done
inputs=$(find "$work/in" -type f | wc -l)
[ "$inputs" -gt 0 ] || skip "the corpus at $corpus is empty"

# --- munge, with a key of its own.
mkdir -p "$work/munge" "$work/slurm/state" "$work/slurm/spool" "$work/log"
chmod 700 "$work/munge"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge/munge.key"
socket="$work/munge/munge.socket"
munged --force --foreground --socket="$socket" --key-file="$work/munge/munge.key" \
  --log-file="$work/log/munged.log" --pid-file="$work/munge/munged.pid" \
  --seed-file="$work/munge/munged.seed" > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$socket" ] && break; sleep 0.1; done
[ -S "$socket" ] || skip "munged did not start: $(tail -n 3 "$work/log/munged.log" 2> /dev/null)"

# --- Slurm: one node, this machine, every processor.
node=$(hostname -s)
cpus=$(nproc)
export SLURM_CONF="$work/slurm/slurm.conf"
cat > "$SLURM_CONF" <<CONF
ClusterName=varnocheck
SlurmctldHost=$node
SlurmctldPort=6917
SlurmdPort=6918
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$work/slurm/state
SlurmdSpoolDir=$work/slurm/spool
SlurmctldPidFile=$work/slurm/slurmctld.pid
SlurmdPidFile=$work/slurm/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
SchedulerType=sched/backfill
NodeName=$node CPUs=$cpus State=UNKNOWN
PartitionName=check Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -D -i -f "$SLURM_CONF" > "$work/log/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$node" > "$work/log/slurmd.out" 2>&1 &
pids+=($!)
up=""
for _ in $(seq 100); do
  if scontrol show node "$node" 2> /dev/null | grep -Eq 'State=(IDLE|MIXED)'; then up=yes; break; fi
  sleep 0.2
done
if [ -z "$up" ]; then
  skip "the one-node cluster did not come up: $(tail -n 3 "$work/log/slurmctld.log" "$work/log/slurmd.log" 2> /dev/null | tr '\n' ' ')"
fi
echo "slurm-check: cluster up (node $node, $cpus processors); $inputs inputs in $shards shards"

# --- The README's array job, one shard per task, under one fixed clock.
cat > "$work/convert.sbatch" <<SH
#!/bin/sh
#SBATCH --array=1-$shards
#SBATCH --cpus-per-task=2
#SBATCH --output=$work/log/task-%a.out
exec faketime -f "$clock" "$varno" convert -o "$work/cluster" --shard auto "$work/in"
SH
export TZ=UTC
if ! timeout 600 sbatch --wait --chdir="$work" "$work/convert.sbatch" > "$work/log/sbatch.out" 2>&1; then
  # A task ends with exit 1 when one of its inputs fails (as one machine
  # does); the comparison below judges.
  echo "slurm-check: a task of the array job had failed inputs: $(tr '\n' ' ' < "$work/log/sbatch.out")"
fi
for task in $(seq "$shards"); do
  [ -f "$work/cluster/convert-summary-$task-of-$shards.jsonl" ] ||
    fail "task $task left no summary: $(cat "$work/log/task-$task.out" 2> /dev/null)"
done

# --- One machine, the same inputs, the same clock.
faketime -f "$clock" "$varno" convert -o "$work/single" "$work/in" 2> "$work/log/single.err"
single=$?
[ "$single" -le 1 ] || fail "the one-machine run ended with $single: $(cat "$work/log/single.err")"

# Outputs: the same files with the same bytes (summaries and stamps apart:
# the stamps hold the outputs' times, the summaries the seconds taken).
compare() { (cd "$1" && find . -type f \( -name '*.vno' -o -name '*.log' \) | sort); }
[ "$(compare "$work/cluster")" = "$(compare "$work/single")" ] ||
  fail "the outputs differ in name: $(diff <(compare "$work/cluster") <(compare "$work/single") | head -n 10)"
outputs=0
while read -r file; do
  cmp -s "$work/cluster/$file" "$work/single/$file" || fail "$file differs from the one-machine run"
  outputs=$((outputs + 1))
done < <(compare "$work/single")

# Summaries: every input in exactly one shard's summary, with the status of
# the one-machine run.
python3 - "$work" "$shards" "$inputs" <<'PY' || exit 1
import json, sys
work, shards, inputs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def lines(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        return [json.loads(line) for line in f]
seen = {}
for task in range(1, shards + 1):
    for line in lines(f"{work}/cluster/convert-summary-{task}-of-{shards}.jsonl"):
        seen.setdefault(line["input"], []).append(task)
single = {line["input"]: line["status"] for line in lines(f"{work}/single/convert-summary.jsonl")}
twice = {name: tasks for name, tasks in seen.items() if len(tasks) != 1}
if twice:
    sys.exit(f"slurm-check: FAILED: inputs in more than one summary: {twice}")
if set(seen) != set(single) or len(single) != inputs:
    sys.exit(f"slurm-check: FAILED: {len(seen)} inputs in the shards' summaries, {len(single)} in one run, {inputs} files")
statuses = {}
for task in range(1, shards + 1):
    for line in lines(f"{work}/cluster/convert-summary-{task}-of-{shards}.jsonl"):
        if line["status"] != single[line["input"]]:
            sys.exit(f"slurm-check: FAILED: {line['input']} is {line['status']} on the cluster, {single[line['input']]} alone")
        statuses[line["status"]] = statuses.get(line["status"], 0) + 1
print("slurm-check: summaries agree:", ", ".join(f"{n} {s}" for s, n in sorted(statuses.items())))
PY
echo "slurm-check: PASSED: $outputs outputs byte for byte equal to one machine's; each of $inputs inputs in exactly one of $shards summaries"
