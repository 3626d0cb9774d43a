#!/usr/bin/env bash
# One shard's task (one task of the array): measures its shard with
# crosswalk, then writes its survey with crosswalk-inspect, from the
# shard's run/ folder as a user would. The shard is marked done (the file
# "done" in it) only once both have finished; a task that fails or is
# killed leaves no mark, and the merge refuses that shard until the task
# has been run again (rerun.sh).
#
#   task.sh SHARDS [I]     I defaults to $SLURM_ARRAY_TASK_ID
#
# Self-contained: sbatch runs a copy of it from its spool folder, away from
# the other scripts.
set -euo pipefail
# The user's language, as the programs take it: Japanese when LC_ALL, else
# LC_MESSAGES, else LANG is ja or ja_*; say EN JA prints the one of it.
say() {
  local l="${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}"
  if [[ "$l" == ja || "$l" == ja_* ]]; then printf '%s' "$2"; else printf '%s' "$1"; fi
}
die() { echo "task.sh: $(say "$1" "${2:-$1}")" >&2; exit 1; }
program() {
  if [ -n "${CROSSWALK_BIN:-}" ]; then printf '%s/%s' "$CROSSWALK_BIN" "$1"; else command -v "$1"; fi
}
shard_dir() { printf '%s/shard-%03d' "$1" "$2"; }
shards="${1%/}"
i="${2:-${SLURM_ARRAY_TASK_ID:-}}"
[ -n "$i" ] || die "no task number (give I or run as an array task)" "タスクの番号がありません (I を付けるか、配列タスクとして実行してください)"
d="$(shard_dir "$shards" "$i")"
[ -d "$d/run" ] || die "$d/run/: no such folder" "$d/run/: そのフォルダーがありません"
rm -f "$d/done"
crosswalk="$(program crosswalk)" || die "crosswalk is not on the PATH (set CROSSWALK_BIN)" "crosswalk が PATH にありません (CROSSWALK_BIN を設定してください)"
inspect="$(program crosswalk-inspect)" || die "crosswalk-inspect is not on the PATH (set CROSSWALK_BIN)" "crosswalk-inspect が PATH にありません (CROSSWALK_BIN を設定してください)"
cd "$d/run"
# Started by a batch system, with no console: Enter is never awaited.
"$crosswalk" </dev/null
"$inspect" </dev/null >/dev/null
lines=$(wc -l <../output/results.txt)
echo "done $lines $(date -u +%Y-%m-%dT%H:%M:%SZ) ${SLURM_JOB_ID:-}" >"../done.tmp"
mv -f ../done.tmp ../done
