#!/usr/bin/env bash
# Merges the shards of a survey into one survey folder OUT, laid out as a
# survey (OUT/output/results.txt, OUT/output/inspect/): refuses while any
# shard is missing or not done, naming each, then runs crosswalk-merge,
# which checks each shard's report and rows again. The merged report holds
# the lines a single run over the whole folder gives, in the photographs'
# name order (the order a Windows folder lists them in).
#
#   merge.sh SHARDS OUT
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/lib.sh"
[ $# -eq 2 ] || die "usage: merge.sh SHARDS OUT"
shards="${1%/}" out="$2"
[ -f "$shards/shards.txt" ] || die "$shards/shards.txt: no such file (not made by split.sh)" "$shards/shards.txt: そのファイルがありません (split.sh で作ったものではありません)"
n=$(awk '$1 == "shards" {print $2}' "$shards/shards.txt")
dirs=() missing=()
for ((i = 1; i <= n; i++)); do
  d="$(shard_dir "$shards" "$i")"
  dirs+=("$d")
  if [ ! -d "$d" ]; then
    missing+=("$(say "shard $i ($d) is missing" "シャード $i ($d) がありません")")
  elif [ ! -f "$d/done" ]; then
    missing+=("$(say "shard $i ($d) is not done: its task failed, was killed or is still running (see $shards/logs/task-$i.out; rerun.sh runs it again)" \
      "シャード $i ($d) が終わっていません: タスクが失敗したか、止められたか、まだ実行中です ($shards/logs/task-$i.out を見てください。rerun.sh でもう一度実行します)")")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  printf 'merge.sh: %s\n' "${missing[@]}" >&2
  die "${#missing[@]} of $n shards not done; nothing merged" "$n 個のうち ${#missing[@]} 個のシャードが終わっていないので、まとめませんでした"
fi
merge="$(program crosswalk-merge)" || die "crosswalk-merge is not on the PATH (set CROSSWALK_BIN)" "crosswalk-merge が PATH にありません (CROSSWALK_BIN を設定してください)"
"$merge" --out "$out" -- "${dirs[@]}"
