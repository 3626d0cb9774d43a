#!/usr/bin/env bash
# Submits again, each by itself, the tasks whose shard is not done (a task
# that failed, was killed or timed out), leaving the finished shards and
# the tasks still queued or running alone. Extra arguments go to sbatch.
# Prints the new job's id, or nothing when every shard is done or under way.
#
#   rerun.sh SHARDS PARTITION [SBATCH OPTION...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/lib.sh"
[ $# -ge 2 ] || die "usage: rerun.sh SHARDS PARTITION [SBATCH OPTION...]"
shards="${1%/}" partition="$2"
shift 2
[ -f "$shards/shards.txt" ] || die "$shards/shards.txt: no such file (not made by split.sh)" "$shards/shards.txt: そのファイルがありません (split.sh で作ったものではありません)"
n=$(awk '$1 == "shards" {print $2}' "$shards/shards.txt")
shards_abs="$(cd "$shards" && pwd)"
# The array tasks of this survey's jobs still queued or running.
jobs=$(awk '{print $2}' "$shards/jobs.txt" 2>/dev/null | paste -sd, -)
declare -A busy=()
if [ -n "$jobs" ]; then
  while read -r t; do [ -z "$t" ] || busy[$t]=1; done < <(squeue -h -r -j "$jobs" -o '%K' 2>/dev/null || true)
fi
todo=()
for ((i = 1; i <= n; i++)); do
  [ -f "$(shard_dir "$shards" "$i")/done" ] || [ -n "${busy[$i]:-}" ] || todo+=("$i")
done
[ ${#todo[@]} -gt 0 ] || exit 0
list=$(IFS=,; echo "${todo[*]}")
echo "$(say "submitting again: $list" "もう一度投入します: $list")" >&2
job=$(sbatch --parsable --partition="$partition" --array="$list" --job-name=crosswalk \
  --output="$shards_abs/logs/task-%a.out" --export=ALL "$@" "$here/task.sh" "$shards_abs")
echo "$partition ${job%%;*} $*" >>"$shards/jobs.txt"
echo "${job%%;*}"
