#!/usr/bin/env bash
# Splits the photographs of a survey into N shard folders, each laid out as
# a survey (input/config.json, input/crosswalk/, input/template/,
# output/, run/), with the same configuration, templates and counts.csv.
# The photographs are hard links (copies where the shards are on another
# file system), dealt out in name order: photograph k goes to shard
# (k mod N) + 1, so that every shard gets its share of each part of the
# survey.
#
#   split.sh SURVEY SHARDS N
#
# SHARDS must not exist yet; SHARDS/shards.txt records the survey, N and
# each shard's number of photographs.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
[ $# -eq 3 ] || die "usage: split.sh SURVEY SHARDS N"
survey="${1%/}" shards="${2%/}" n="$3"
[[ "$n" =~ ^[1-9][0-9]*$ ]] || die "N must be a whole number of shards, not '$n'" "N はシャードの数 (整数) です。'$n' ではありません"
[ -f "$survey/input/config.json" ] || die "$survey/input/config.json: no such file (not a survey folder)" "$survey/input/config.json: そのファイルがありません (調査のフォルダーではありません)"
[ -d "$survey/input/crosswalk" ] || die "$survey/input/crosswalk/: no such folder" "$survey/input/crosswalk/: そのフォルダーがありません"
[ ! -e "$shards" ] || die "$shards: already exists; give a new folder" "$shards: すでにあります。新しいフォルダーを指定してください"

# Hard links where possible, else copies.
place() { ln -- "$1" "$2" 2>/dev/null || cp -p -- "$1" "$2"; }

mkdir -p "$shards"
for ((i = 1; i <= n; i++)); do
  d="$(shard_dir "$shards" "$i")"
  mkdir -p "$d/input/crosswalk" "$d/input/template" "$d/output" "$d/run"
  cp -p -- "$survey/input/config.json" "$d/input/"
  [ ! -f "$survey/input/counts.csv" ] || cp -p -- "$survey/input/counts.csv" "$d/input/"
  if [ -d "$survey/input/template" ]; then
    find "$survey/input/template" -mindepth 1 -maxdepth 1 -print0 |
      while IFS= read -r -d '' f; do place "$f" "$d/input/template/"; done
  fi
done
# The photographs as the programs list them: a name ending in .JPG in any
# letter case, not beginning with a dot. Names may hold any byte but NUL.
declare -a counts
for ((i = 1; i <= n; i++)); do counts[i]=0; done
k=0
while IFS= read -r -d '' f; do
  i=$((k % n + 1))
  place "$f" "$(shard_dir "$shards" "$i")/input/crosswalk/"
  counts[i]=$((counts[i] + 1))
  k=$((k + 1))
done < <(find "$survey/input/crosswalk" -mindepth 1 -maxdepth 1 ! -name '.*' -iname '*.jpg' -print0 | LC_ALL=C sort -z)
{
  echo "survey $(cd "$survey" && pwd)"
  echo "shards $n"
  echo "photographs $k"
  for ((i = 1; i <= n; i++)); do echo "shard $i ${counts[i]}"; done
} >"$shards/shards.txt"
say "$k photographs in $n shards in $shards" "写真 $k 枚を $n 個のシャードに分けました: $shards"; echo
