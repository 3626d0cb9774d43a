#!/usr/bin/env bash
# What a survey costs on a cluster: the overhead of sharding, and how many
# photographs an hour one machine measures, for planning the array tasks.
#
#   bench/cluster-bench.sh [--photos N] [--size WxH] [--tasks T] [--cores LIST]
#                          [--repeat R] [--no-throughput] [--no-sharding] [--sizes LIST]
#                          [--work DIR] [--no-build]
#
# 1. Sharding overhead: N photographs (default 40 of 2016x1512, 3 MP, with 3
#    templates) measured once as a single run (crosswalk, then
#    crosswalk-inspect) and once as T shards (default 4) on this machine:
#    scripts/cluster/split.sh, the T tasks (scripts/cluster/task.sh) at
#    once, then scripts/cluster/merge.sh. Prints both wall times and their
#    ratio (goal: at most 1.2), and checks that the merged report holds the
#    single run's lines. --repeat R does the two R times in turn.
# 2. Throughput (unless --no-throughput): at 1, 3 and 12 MP (1152x864,
#    2016x1512, 4032x3024; 48, 24 and 12 photographs, 3 templates scaled
#    as 1200x500 is to 4032x3024), a task's work (crosswalk then
#    crosswalk-inspect) pinned to the first C cores for each C of LIST
#    (default "1 4 NPROC"), as photographs an hour. --sizes "WxH:N:D ..."
#    sets the sizes, N photographs each of which D are drawn and the others
#    hard links of them (default "1152x864:48:12 2016x1512:24:12
#    4032x3024:12:3": the generator needs about 1 GB a 12 MP photograph).
# Needs taskset and GNU time. Build directory: $BUILD_DIR (default
# build-bench in the repository); it builds crosswalk, crosswalk-inspect,
# crosswalk-merge and crosswalk-scene there unless --no-build.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

photos=40
size=2016x1512
template_size=600x250
templates=3
tasks=4
cores="1 4 $(nproc)"
throughput=1
sharding=1
repeat=1
sizes="1152x864:48:12 2016x1512:24:12 4032x3024:12:3"
work=/tmp/crosswalk-cluster-bench

while [ $# -gt 0 ]; do
  case "$1" in
    --tasks) tasks="$2"; shift 2 ;;
    --cores) cores="$2"; shift 2 ;;
    --no-throughput) throughput=0; shift ;;
    --no-sharding) sharding=0; shift ;;
    --sizes) sizes="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    *) set_option "$@"; shift "$taken" ;;
  esac
done
need taskset
[ -x /usr/bin/time ] || die "GNU time (/usr/bin/time) is needed"
[ "$do_build" = 0 ] || bench_build 4 crosswalk crosswalk-inspect crosswalk-merge crosswalk-scene
inspect="$build/src/app/crosswalk-inspect"
cluster="$root/scripts/cluster"
mkdir -p "$work"

now() { date +%s.%N; }

# draw SET COUNT WxH [DISTINCT]: a survey of COUNT photographs with
# templates scaled to the photographs' size. With DISTINCT, only that many
# are drawn (the generator needs about 1 GB a 12 MP photograph) and the
# others are hard links of them under other names.
draw() {
  local set="$1" count="$2" w="${3%x*}" h="${3#*x}" distinct="${4:-$2}"
  local tw=$((w * 1200 / 4032)) th=$((h * 500 / 3024))
  rm -rf "$set"
  draw_scene "$work/scene.log" --out "$set" --count "$distinct" --size "$3" \
    --templates "$templates" --template-size "${tw}x${th}" --seed 7
  local drawn=("$set"/input/crosswalk/*.JPG) k=0
  while [ "$((distinct + k))" -lt "$count" ]; do
    local f="${drawn[$((k % distinct))]}"
    ln "$f" "${f%.JPG}_copy$k.JPG"
    k=$((k + 1))
  done
}

# survey_run SET [PREFIX...]: crosswalk then crosswalk-inspect from SET/run.
survey_run() {
  local set="$1"
  shift
  (cd "$set/run" && "$@" "$exe" </dev/null >/dev/null 2>&1 && "$@" "$inspect" </dev/null >/dev/null 2>&1) ||
    die "the run in $set failed"
}

if [ "$sharding" = 1 ]; then
  echo "== 1. sharding: $photos photographs of $size, a single run against $tasks shards on this machine"
  draw "$work/survey" "$photos" "$size"
  for ((rep = 1; rep <= repeat; rep++)); do
    rm -rf "$work/single" "$work/shards" "$work/merged"
    cp -a "$work/survey" "$work/single"
    t0=$(now)
    survey_run "$work/single"
    t1=$(now)
    export CROSSWALK_BIN="$work/bin"
    mkdir -p "$CROSSWALK_BIN"
    ln -sf "$exe" "$CROSSWALK_BIN/crosswalk"
    ln -sf "$inspect" "$CROSSWALK_BIN/crosswalk-inspect"
    ln -sf "$build/src/app/crosswalk-merge" "$CROSSWALK_BIN/crosswalk-merge"
    t2=$(now)
    bash "$cluster/split.sh" "$work/survey" "$work/shards" "$tasks" >/dev/null
    pids=()
    for ((i = 1; i <= tasks; i++)); do
      bash "$cluster/task.sh" "$work/shards" "$i" >"$work/task-$i.log" 2>&1 &
      pids+=($!)
    done
    for p in "${pids[@]}"; do wait "$p" || die "a task failed (see $work/task-*.log)"; done
    t3=$(now)
    bash "$cluster/merge.sh" "$work/shards" "$work/merged" >/dev/null
    t4=$(now)
    cmp -s <(LC_ALL=C sort "$work/single/output/results.txt") "$work/merged/output/results.txt" ||
      die "the merged report is not the single run's lines"
    single=$(calc %.2f "$t1 - $t0")
    sharded=$(calc %.2f "$t4 - $t2")
    echo "single run (crosswalk + crosswalk-inspect): $single s"
    echo "$tasks shards: $sharded s (split and tasks $(calc %.2f "$t3 - $t2") s, merge $(calc %.2f "$t4 - $t3") s)"
    echo "ratio: $(calc %.2f "$sharded / $single") (goal: at most 1.20)"
  done
fi

[ "$throughput" = 1 ] || exit 0
echo "== 2. photographs an hour, crosswalk + crosswalk-inspect, pinned to C cores"
printf '%-8s %-10s %6s %10s %12s\n' size photos cores "wall s" "photos/hour"
for size_case in $sizes; do
  IFS=: read -r sz count distinct <<<"$size_case"
  set="$work/set-$sz"
  draw "$set" "$count" "$sz" "$distinct"
  for c in $cores; do
    a=$(now)
    survey_run "$set" taskset -c "0-$((c - 1))"
    b=$(now)
    printf '%-8s %-10s %6s %10.1f %12.0f\n' "$sz" "$count" "$c" "$(calc %.3f "$b - $a")" \
      "$(calc %.3f "$count * 3600 / ($b - $a)")"
  done
done
