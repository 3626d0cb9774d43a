# Shared by the cluster scripts (sourced): the shard folders' names and
# where the programs are. (task.sh, which sbatch runs from a copy, has
# its own copy of these.)

# The shard folder of task I: SHARDS/shard-001 for task 1, ...
shard_dir() { printf '%s/shard-%03d' "$1" "$2"; }

# A program of the project: $CROSSWALK_BIN/NAME when CROSSWALK_BIN is set,
# else NAME on the PATH.
program() {
  if [ -n "${CROSSWALK_BIN:-}" ]; then printf '%s/%s' "$CROSSWALK_BIN" "$1"; else command -v "$1"; fi
}

die() { echo "$(basename "$0"): $*" >&2; exit 1; }
