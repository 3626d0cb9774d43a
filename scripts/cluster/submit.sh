#!/usr/bin/env bash
# Runs a survey on a Slurm cluster: splits its photographs into TASKS
# shards (split.sh) and submits one array job of TASKS tasks to PARTITION,
# each task measuring one shard (task.sh). Extra arguments go to sbatch
# (--time, --cpus-per-task, --mem, --account, ...). Prints the job's id.
#
#   submit.sh SURVEY SHARDS PARTITION TASKS [SBATCH OPTION...]
#
# The programs are taken from $CROSSWALK_BIN when it is set, else from the
# PATH of the tasks. Each task's output goes to SHARDS/logs/task-I.out.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/lib.sh"
[ $# -ge 4 ] || die "usage: submit.sh SURVEY SHARDS PARTITION TASKS [SBATCH OPTION...]"
survey="$1" shards="${2%/}" partition="$3" tasks="$4"
shift 4
bash "$here/split.sh" "$survey" "$shards" "$tasks" >&2
mkdir -p "$shards/logs"
shards_abs="$(cd "$shards" && pwd)"
job=$(sbatch --parsable --partition="$partition" --array="1-$tasks" --job-name=crosswalk \
  --output="$shards_abs/logs/task-%a.out" --export=ALL "$@" \
  "$here/task.sh" "$shards_abs")
echo "$partition ${job%%;*} $*" >>"$shards/jobs.txt"
echo "${job%%;*}"
