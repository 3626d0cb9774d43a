#!/usr/bin/env bash
# Memory of the batch against what the system counts: the model's bytes
# against the process's peak resident size and the memory control group's
# peak, on a table of cases, and the batch of 16 photographs inside limits.
#
#   bench/memory-bench.sh [--work DIR] [--runs N] [--limits "MIB ..."]
#                         [--templates "different equal"]
#                         [--sizes "24 500 2000 4000"]
#                         [--no-build] [--no-cases] [--no-limits] [--no-sizes]
#
# The set (drawn by crosswalk-scene into DIR, default /tmp/crosswalk-memory,
# and reused when already there): 16 photographs of 4032x3024 with busy
# scenes, three templates of 1200x500, and two more of 1180x488 and
# 1232x516. Then:
#   1. the cases, one photograph each, run on all cores inside a group with
#      no limit (made only to read its peak), where the photograph runs its
#      matches side by side and the cache keeps what it frees, and inside a
#      limit of 1 GiB, where it runs them one at a time and the cache keeps
#      nothing beside them: templates equal (3 x 1200x500)
#      and different (1180x488, 1200x500, 1232x516); num_morpho_iter 0, 6
#      and 10; baseline and progressive JPEGs, an EXIF-rotated one, a
#      one-channel (grey) one and a PNG named .JPG. Per case: the model's
#      bytes (crosswalk-memory-case model: with its matches one at a time,
#      and all at once, each beside the templates' spectra the run may keep), the peak resident size
#      (/usr/bin/time -v) and the group's peak (memory.peak in cgroup v2,
#      memory.max_usage_in_bytes in v1, which counts the page cache of the
#      files read too);
#   2. the batch of the 16 photographs, num_morpho_iter 10 and gamma 1.5,
#      with the different and with the equal templates (--templates picks
#      them): once with no limit
#      (the reference report), then --runs times (default 10) inside each
#      of --limits (default "3072 2048 1024" MiB): how many runs completed,
#      how many reports equal the reference, the largest peaks, the times;
#   3. the batch size: 24 photographs of 1024x768 drawn with their two
#      templates, and batches of --sizes photographs made of hard links to
#      them, each run --runs times (at most 3) with no limit, interleaved:
#      the largest peak resident size of each, and its ratio to the first
#      size's (the memory kept per photograph shows as a ratio above 1).
# Needs root and a memory controller (cgroup v1 or v2), GNU time.
# Build directory: $BUILD_DIR (default build-bench in the repository).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

work=/tmp/crosswalk-memory
runs=10
limits="3072 2048 1024"
do_build=1
do_cases=1
do_limits=1
do_sizes=1
batch_sizes="24 500 2000 4000"
batch_templates="different equal"
while [ $# -gt 0 ]; do
  case "$1" in
    --work) work="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --limits) limits="$2"; shift 2 ;;
    --templates) batch_templates="$2"; shift 2 ;;
    --no-build) do_build=0; shift ;;
    --no-cases) do_cases=0; shift ;;
    --no-limits) do_limits=0; shift ;;
    --sizes) batch_sizes="$2"; shift 2 ;;
    --no-sizes) do_sizes=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "memory-bench.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ "$(id -u)" = 0 ] || die "needs root (memory control groups)"
need /usr/bin/time "GNU time"

if [ "$do_build" = 1 ]; then
  bench_build 4 crosswalk crosswalk-scene crosswalk-memory-case
fi
exe="${CROSSWALK_EXE:-$exe}"  # another build to compare with
mcase="$build/bench/crosswalk-memory-case"

# ---- the set --------------------------------------------------------------
mkdir -p "$work"
if [ "$do_cases" = 1 ] || [ "$do_limits" = 1 ]; then
  stamp="16 4032x3024 1200x500 1180x488 1232x516"
  if set_is_current "$stamp"; then
    echo "== reusing the set in $work"
  else
    echo "== drawing 16 photographs of 4032x3024 and the templates into $work"
    draw_scene "$work/scene.log" --out "$work/eq" --seed 1 --count 16 --size 4032x3024 \
      --templates 3 --template-size 1200x500
    draw_scene "$work/scene.log" --out "$work/t1180" --seed 2 --count 1 --size 4032x3024 \
      --templates 1 --template-size 1180x488
    draw_scene "$work/scene.log" --out "$work/t1232" --seed 3 --count 1 --size 4032x3024 \
      --templates 1 --template-size 1232x516
    stamp_set "$stamp"
  fi
  photos=("$work"/eq/input/crosswalk/*.JPG)
  equal=("$work"/eq/input/template/*.JPG)
  different=("$(ls "$work"/t1180/input/template/*.JPG)" "${equal[0]}"
             "$(ls "$work"/t1232/input/template/*.JPG)")
fi

# survey DIR MORPH GAMMA TEMPLATES(equal|different) PHOTO...: a folder laid out as
# users lay it out, the photographs linked in.
survey() {
  local dir="$1" morph="$2" gamma="$3" which="$4" t
  shift 4
  rm -rf "$dir"
  mkdir -p "$dir/input/crosswalk" "$dir/input/template" "$dir/output" "$dir/run"
  sed -e "s/\"num_morpho_iter\": *[0-9]*/\"num_morpho_iter\": $morph/" \
      -e "s/\"gamma\": *[0-9.]*/\"gamma\": $gamma/" "$work/eq/input/config.json" \
      >"$dir/input/config.json"
  if [ "$which" = equal ]; then
    for t in "${equal[@]}"; do ln "$t" "$dir/input/template/"; done
  else
    for t in "${different[@]}"; do ln "$t" "$dir/input/template/$(basename "$(dirname "$(dirname "$(dirname "$t")")")")_$(basename "$t")"; done
  fi
  for p in "$@"; do
    if [ -f "$p" ]; then ln "$p" "$dir/input/crosswalk/"; fi
  done
}

# ---- running the tool ---------------------------------------------------------
# run_in DIR LIMIT_BYTES NAME: runs the tool from DIR/run inside a new memory
# control group (LIMIT_BYTES 0: no limit); sets rc, secs (the measuring time
# it prints), rss and cpeak (bytes).
run_in() {
  local dir="$1" bytes="$2" name="$3" group
  group=$(make_group "crosswalk-membench-$$-$name" "$bytes")
  [ -n "$group" ] || die "no memory control group can be made"
  rc=0
  timed_tool --group "$group" "$dir" "$name" || rc=$?
  secs=$(measured "$work/$name.out")
  [ -n "$secs" ] || secs=-
  rss=$(( $(peak_kib "$work/$name.time" || echo 0) * 1024 ))
  cpeak=$(group_peak "$group")
  remove_group "$group"
}
mb() { awk "BEGIN { printf \"%.0f\", $1 / 1e6 }"; }

# ---- 1. the cases -------------------------------------------------------------
if [ "$do_cases" = 1 ]; then
  echo "== 1. one photograph per case, all cores, no limit (MB = 10^6 bytes)"
  variants="$work/variants"
  mkdir -p "$variants"
  first="${photos[0]}"
  for kind in baseline progressive grey rotated png; do
    [ -f "$variants/$kind.JPG" ] || "$mcase" variant "$kind" "$first" "$variants/$kind.JPG"
  done
  # name templates morph gamma photo
  cases=(
    "equal-m10 equal 10 1.5 $first"
    "different-m10 different 10 1.5 $first"
    "different-m6 different 6 1.5 $first"
    "different-m0 different 0 1.5 $first"
    "equal-m0 equal 0 1.0 $first"
    "baseline-m10 different 10 1.5 $variants/baseline.JPG"
    "progressive-m10 different 10 1.5 $variants/progressive.JPG"
    "rotated-m10 different 10 1.5 $variants/rotated.JPG"
    "grey-m10 different 10 1.5 $variants/grey.JPG"
    "png-m10 different 10 1.5 $variants/png.JPG"
  )
  printf '   %-16s | %6s %6s %6s | %6s %6s %6s | %s\n' case model rss group model rss group \
    "line (rc: exit code)"
  printf '   %-16s | %-20s | %-20s |\n' "" "all at once, no limit" "one at a time, 1 GiB"
  for c in "${cases[@]}"; do
    read -r name which morph gamma photo <<<"$c"
    survey "$work/case" "$morph" "$gamma" "$which" "$photo"
    read -r _ _ _ _ _ one _ all _ kept <<<"$("$mcase" model "$photo" "$work"/case/input/template/*.JPG)"
    # Beside a photograph measured alone the run may keep the templates'
    # spectra (as far as the budget has room): counted in both columns.
    one=$((one + kept))
    run_in "$work/case" 0 "case-$name"
    free_rss=$rss free_group=$cpeak free_rc=$rc
    line=$(head -1 "$work/case/output/results.txt" 2>/dev/null)
    run_in "$work/case" $((1024 << 20)) "case-$name-1g"
    printf '   %-16s | %6s %6s %6s | %6s %6s %6s | rc %s/%s %s\n' "$name" "$(mb "$all")" \
      "$(mb "$free_rss")" "$(mb "$free_group")" "$(mb "$one")" "$(mb "$rss")" "$(mb "$cpeak")" \
      "$free_rc" "$rc" "$line"
  done
fi

# ---- 2. the batch inside limits ----------------------------------------------
if [ "$do_limits" = 1 ]; then
  for which in $batch_templates; do
    set16="$work/batch-$which"
    survey "$set16" 10 1.5 "$which" "${photos[@]}"
    echo "== 2. 16 photographs, templates $which, num_morpho_iter 10, gamma 1.5, all cores"
    run_in "$set16" 0 "free-$which"
    [ "$rc" = 0 ] || { echo "memory-bench.sh: the unlimited run failed" >&2; tail -3 "$work/free-$which.err" >&2; exit 1; }
    cp "$set16/output/results.txt" "$work/reference-$which.txt"
    printf '   no limit:  %s s, peak resident %s MB, group peak %s MB\n' "$secs" "$(mb "$rss")" "$(mb "$cpeak")"
    for mib in $limits; do
      done_ok=0 same=0 worst_rss=0 worst_group=0 times=""
      for ((r = 1; r <= runs; r++)); do
        run_in "$set16" $((mib << 20)) "limit-$which-$mib-$r"
        [ "$rc" = 0 ] && done_ok=$((done_ok + 1))
        cmp -s "$set16/output/results.txt" "$work/reference-$which.txt" && same=$((same + 1))
        [ "$rss" -gt "$worst_rss" ] && worst_rss=$rss
        [ "$cpeak" -gt "$worst_group" ] && worst_group=$cpeak
        times="$times $secs"
        [ "$rc" = 0 ] || echo "   run $r inside $mib MiB: exit $rc ($(tail -1 "$work/limit-$which-$mib-$r.err" | cut -c1-100))"
      done
      printf '   inside %4d MiB: %d/%d completed, %d/%d reports identical, largest peak resident %s MB, group %s MB; times (s):%s\n' \
        "$mib" "$done_ok" "$runs" "$same" "$runs" "$(mb "$worst_rss")" "$(mb "$worst_group")" "$times"
    done
  done
fi
# ---- 3. the batch size --------------------------------------------------------
if [ "$do_sizes" = 1 ]; then
  small="$work/small"
  if [ ! -f "$small/drawn" ]; then
    rm -rf "$small"
    draw_scene "$work/scene.log" --out "$small/base" --seed 5 --count 24 --size 1024x768
    touch "$small/drawn"
  fi
  base=("$small"/base/input/crosswalk/*.JPG)
  for n in $batch_sizes; do
    rm -rf "$small/n$n"
    link_set "$small/base" "$small/n$n"
    for ((i = 0; i < n; i++)); do
      ln "${base[$((i % ${#base[@]}))]}" "$small/n$n/input/crosswalk/p$(printf %06d "$i").JPG"
    done
  done
  size_runs=$((runs < 3 ? runs : 3))
  echo "== 3. batches of 1024x768 photographs (copies of 24), all cores, no limit, $size_runs runs interleaved"
  declare -A worst=()
  for ((r = 1; r <= size_runs; r++)); do
    for n in $batch_sizes; do
      run_in "$small/n$n" 0 "size-$n-$r"
      [ "$rc" = 0 ] || die "the batch of $n failed (see $work/size-$n-$r.err)"
      [ "$rss" -gt "${worst[$n]:-0}" ] && worst[$n]=$rss
    done
  done
  first=""
  for n in $batch_sizes; do
    [ -n "$first" ] || first=${worst[$n]}
    printf '   %5d photographs: peak resident %s MiB, %s x the first size\n' "$n" \
      "$((worst[$n] >> 20))" "$(awk "BEGIN { printf \"%.3f\", ${worst[$n]} / $first }")"
  done
fi
echo "   logs: $work"
