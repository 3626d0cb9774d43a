#!/usr/bin/env bash
# A survey run on a real Slurm cluster of one node started on this machine:
# 40 generated photographs in 4 array tasks (scripts/cluster/), one task
# killed part way through its measuring, the merge refused while its shard
# is not done, the task run again by itself, then merged; the merged report
# must hold exactly the lines of a single run over the same photographs, in
# name order, byte for byte, and the merged survey the same rows and
# pictures. Every daemon the test starts is stopped when it ends, whatever
# the outcome.
#
# It installs Debian's slurm-wlm and munge when they are missing (as root);
# where that cannot be done it skips itself (exit 77) with one line.
#
#   slurm_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
# The scripts' and the programs' messages in English, as the checks below
# read them, whatever the machine's language.
unset LC_ALL
export LC_MESSAGES=C
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
cluster="$source_dir/scripts/cluster"

skip() { echo "SKIP: $*"; exit 77; }

[ "$(uname -s)" = Linux ] || skip "Slurm runs on Linux only"
if ! command -v slurmctld >/dev/null || ! command -v slurmd >/dev/null || ! command -v munged >/dev/null; then
  [ "$(id -u)" -eq 0 ] || skip "slurm-wlm and munge are not installed and installing them needs root"
  command -v apt-get >/dev/null || skip "slurm-wlm and munge are not installed and there is no apt-get"
  if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends slurm-wlm munge >/dev/null 2>&1; then
    apt-get update -qq >/dev/null 2>&1 || true
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends slurm-wlm munge >/dev/null 2>&1 ||
      skip "apt-get could not install slurm-wlm and munge"
  fi
fi
[ "$(id -u)" -eq 0 ] || skip "the one-node cluster's daemons need root"

T="$(mktemp -d /tmp/cw-slurm-test.XXXXXX)"
chmod 755 "$T"
daemons=()
cleanup() {
  local status=$?
  # The jobs first (their processes are not the daemons' children), then
  # every daemon this test started, by the process id it recorded.
  if [ -n "${SLURM_CONF:-}" ] && [ -f "$T/slurmctld.pid" ]; then
    scancel --quiet --user="$(id -un)" 2>/dev/null || true
    for _ in $(seq 50); do
      [ -z "$(squeue -h 2>/dev/null)" ] && break
      sleep 0.1
    done
  fi
  for pidfile in "${daemons[@]}"; do
    [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null || true
  done
  for pidfile in "${daemons[@]}"; do
    for _ in $(seq 50); do
      [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null || break
      sleep 0.1
    done
    [ -f "$pidfile" ] && kill -9 "$(cat "$pidfile")" 2>/dev/null || true
  done
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
    echo "--- the daemons' logs:"
    tail -n 20 "$T"/log/*.log 2>/dev/null || true
    tail -n 20 "$T"/shards/logs/*.out 2>/dev/null || true
  fi
  rm -rf "$T"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() { echo "FAIL: $*"; exit 1; }

# --- the cluster: munged, slurmctld and slurmd, all in $T.
mkdir -p "$T/munge" "$T/state" "$T/spool" "$T/log"
chmod 700 "$T/munge"
dd if=/dev/urandom of="$T/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$T/munge/munge.key"
daemons+=("$T/munge/munged.pid")
munged --force --key-file="$T/munge/munge.key" --socket="$T/munge/munge.socket" \
  --pid-file="$T/munge/munged.pid" --log-file="$T/log/munged.log" --seed-file="$T/munge/seed"

# Two free ports next to each other, from a place that depends on this
# process, so that two runs on one machine do not meet.
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=$((20000 + ($$ % 20000)))
until port_free "$port" && port_free "$((port + 1))"; do port=$((port + 2)); done
host="$(hostname -s)"
cpus="$(nproc)"
cat >"$T/slurm.conf" <<CONF
ClusterName=cwtest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
AuthType=auth/munge
AuthInfo=socket=$T/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$T/state
SlurmdSpoolDir=$T/spool
SlurmctldPidFile=$T/slurmctld.pid
SlurmdPidFile=$T/slurmd.pid
SlurmctldLogFile=$T/log/slurmctld.log
SlurmdLogFile=$T/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
KillWait=2
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=cwtest Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$T/slurm.conf"
daemons+=("$T/slurmd.pid" "$T/slurmctld.pid")
slurmctld -f "$SLURM_CONF"
slurmd -f "$SLURM_CONF" -N "$host"
for _ in $(seq 100); do
  sinfo -h -o '%T' 2>/dev/null | grep -q idle && break
  sleep 0.2
done
sinfo -h -o '%T' | grep -q idle || fail "the one-node cluster did not come up"

# --- the survey: 40 generated photographs, and a single run over them.
"$build/tools/crosswalk-scene" --out "$T/survey" --count 40 --seed 25 --size 1200x900 >/dev/null
cp -a "$T/survey" "$T/single"
(cd "$T/single/run" && "$build/src/app/crosswalk" </dev/null >/dev/null 2>&1 &&
  "$build/src/app/crosswalk-inspect" </dev/null >/dev/null 2>&1) || fail "the single run failed"

# The programs the tasks run. Task 2's crosswalk, the first time only, is
# frozen once its report holds 3 lines, for the test to kill the task there.
# It runs on one core then, so that its lines come one at a time, slower than
# the wrapper looks at them: on all cores the photographs finish in bursts
# and the whole report can be written between two looks.
mkdir -p "$T/bin"
ln -s "$build/src/app/crosswalk-inspect" "$T/bin/crosswalk-inspect"
ln -s "$build/src/app/crosswalk-merge" "$T/bin/crosswalk-merge"
cat >"$T/bin/crosswalk" <<WRAP
#!/usr/bin/env bash
if [ "\${SLURM_ARRAY_TASK_ID:-}" = 2 ] && mkdir "$T/frozen" 2>/dev/null; then
  taskset -c 0 "$build/src/app/crosswalk" "\$@" & pid=\$!
  while kill -0 "\$pid" 2>/dev/null && [ "\$(cat ../output/results.txt 2>/dev/null | wc -l)" -lt 3 ]; do sleep 0.02; done
  kill -STOP "\$pid"
  touch "$T/frozen/now"
  wait "\$pid"
else
  exec "$build/src/app/crosswalk" "\$@"
fi
WRAP
chmod +x "$T/bin/crosswalk"
export CROSSWALK_BIN="$T/bin"

wait_for_jobs() {
  for _ in $(seq 1500); do
    [ -z "$(squeue -h -j "$1" 2>/dev/null)" ] && return 0
    sleep 0.2
  done
  fail "job $1 did not end within 5 minutes"
}

# --- four array tasks; task 2 killed part way.
job="$(bash "$cluster/submit.sh" "$T/survey" "$T/shards" cwtest 4 --cpus-per-task=1 2>/dev/null)"
for _ in $(seq 1500); do [ -e "$T/frozen/now" ] && break; sleep 0.2; done
[ -e "$T/frozen/now" ] || fail "task 2 never got to its third photograph"
scancel "${job}_2"
wait_for_jobs "$job"
lines=$(wc -l <"$T/shards/shard-002/output/results.txt")
[ "$lines" -ge 3 ] && [ "$lines" -lt 10 ] || fail "task 2 was not killed part way ($lines lines)"
[ ! -e "$T/shards/shard-002/done" ] || fail "the killed task's shard is marked done"
for i in 1 3 4; do [ -e "$T/shards/shard-00$i/done" ] || fail "shard $i is not done"; done

# The merge refuses, naming the shard.
if bash "$cluster/merge.sh" "$T/shards" "$T/merged" 2>"$T/refusal"; then fail "merged with shard 2 killed"; fi
grep -q "shard 2 .*is not done" "$T/refusal" || fail "the refusal does not name shard 2: $(cat "$T/refusal")"
[ ! -e "$T/merged" ] || fail "the refused merge wrote $T/merged"

# Run again: only task 2.
rerun="$(bash "$cluster/rerun.sh" "$T/shards" cwtest 2>"$T/rerun.err")"
grep -qx "submitting again: 2" "$T/rerun.err" || fail "rerun.sh did not submit task 2 alone: $(cat "$T/rerun.err")"
wait_for_jobs "$rerun"
[ -e "$T/shards/shard-002/done" ] || fail "the rerun task did not finish: $(tail -5 "$T/shards/logs/task-2.out")"
[ -z "$(bash "$cluster/rerun.sh" "$T/shards" cwtest 2>&1)" ] || fail "rerun.sh submitted a finished shard"

bash "$cluster/merge.sh" "$T/shards" "$T/merged" >/dev/null || fail "the merge failed"

# --- the merged report: the single run's lines in name order, byte for byte.
LC_ALL=C sort "$T/single/output/results.txt" >"$T/expected.txt"
[ "$(wc -l <"$T/expected.txt")" -eq 40 ] || fail "the single run has $(wc -l <"$T/expected.txt") lines"
cmp "$T/expected.txt" "$T/merged/output/results.txt" || fail "the merged report is not the single run's"

# --- the merged survey: the single run's rows (its own columns; the merged
# survey adds the shard and the values last) and the same pictures.
single="$T/single/output/inspect" merged="$T/merged/output/inspect"
strip() { sed -E 's/,shard-[0-9]{3},("[^"]*"|[^,]*)\r$/\r/; 1s/,survey,values\r$/\r/' "$1"; }
[ "$(head -1 "$single/survey.csv")" = "$(strip "$merged/survey.csv" | head -1)" ] || fail "the CSV header differs"
diff <(tail -n +2 "$single/survey.csv" | LC_ALL=C sort) <(strip "$merged/survey.csv" | tail -n +2 | LC_ALL=C sort) ||
  fail "the merged rows are not the single run's"
for f in "$single"/*.jpg "$single"/thumbs/*.jpg; do
  cmp -s "$f" "$merged/${f#"$single"/}" || fail "${f#"$single"/} differs from the single run's"
done
[ "$(grep -o '"Feature"' "$merged/survey.geojson" | wc -l)" -eq 40 ] || fail "the map layer has not 40 points"
echo "PASS: 40 photographs in 4 tasks, task 2 killed and run again alone; merged report and survey equal the single run's"
