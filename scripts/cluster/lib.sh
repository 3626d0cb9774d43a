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

# The user's language, as the programs take it: Japanese when LC_ALL, else
# LC_MESSAGES, else LANG is ja or ja_*; say EN JA prints the one of it.
say() {
  local l="${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}"
  if [[ "$l" == ja || "$l" == ja_* ]]; then printf '%s' "$2"; else printf '%s' "$1"; fi
}

# die EN JA: one line in the user's language, status 1.
die() { echo "$(basename "$0"): $(say "$1" "${2:-$1}")" >&2; exit 1; }
