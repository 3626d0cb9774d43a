#!/usr/bin/env bash
# Template matching: the library's TM_CCOEFF_NORMED against the streaming
# normalisation the tool uses (src/locate/template_match.h), side by side in
# one run, on phone-size photographs.
#
#   bench/match-bench.sh [--photos N] [--size WxH] [--template-size WxH]
#                        [--templates K] [--repeat R] [--work DIR] [--no-build]
#
# Defaults: 8 photographs of 4032x3024 and 3 templates of 1200x500, drawn by
# crosswalk-scene into DIR (default /tmp/crosswalk-match-bench; a set already
# there with the same parameters is reused). It then runs:
#   1. both matchers on the first photograph, every template: the scores
#      must be the same to the bit;
#   2. one photograph matched against its K templates at once, once per
#      matcher, each in a process of its own: the peak resident size (GNU
#      time) and what the matches add to the decoded photograph;
#   3. the tool on that one photograph alone: its peak resident size;
#   4. R rounds, one after another: decoding and matching every photograph
#      x template on all cores with each matcher (crosswalk-match-bench
#      --mode=pool), the floor (crosswalk-floor --mode=pool: decoding and
#      every library match) and the tool's whole batch on the same
#      photographs (the measuring time it prints). The medians are compared, and the processor time of
#      the two matchers.
# Needs GNU time (/usr/bin/time). Build directory: $BUILD_DIR (default
# build-bench in the repository).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

photos=8
repeat=3
work=/tmp/crosswalk-match-bench

while [ $# -gt 0 ]; do
  case "$1" in
    --repeat) repeat="$2"; shift 2 ;;
    *) set_option "$@"; shift "$taken" ;;
  esac
done
need /usr/bin/time "GNU time (/usr/bin/time)"

if [ "$do_build" = 1 ]; then
  bench_build "$(nproc)" crosswalk crosswalk-scene crosswalk-floor crosswalk-match-bench \
    -- -DCROSSWALK_BUILD_TESTS=OFF
fi
floor="$build/bench/crosswalk-floor"
bench="$build/bench/crosswalk-match-bench"

# ---- the set --------------------------------------------------------------
set_dir="$work/set"
one="$work/one"
stamp="$photos $size $templates $template_size"
if set_is_current "$stamp"; then
  echo "== reusing the set in $work ($stamp)"
else
  echo "== drawing $photos photographs of $size and $templates templates of $template_size"
  draw_scene "$work/scene.log" --out "$set_dir" --seed 1 --prefix crossing_ --count "$photos" \
    --size "$size" --template-size "$template_size" --templates "$templates"
  # The first photograph alone, with the same templates and configuration.
  link_set "$set_dir" "$one"
  first="$(ls "$set_dir/input/crosswalk" | head -1)"
  ln "$set_dir/input/crosswalk/$first" "$one/input/crosswalk/$first"
  stamp_set "$stamp"
fi
photo_dir="$set_dir/input/crosswalk"
template_dir="$set_dir/input/template"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# ---- 1. the same scores ---------------------------------------------------
echo "== 1. the scores of both matchers on the first photograph"
"$bench" --matcher=streaming --mode=peak --check "$one/input/crosswalk" "$template_dir" | grep "^check:"

# ---- 2. one photograph, its templates at once -----------------------------
echo "== 2. one photograph x $templates templates at once, each matcher in its own process"
for m in library streaming; do
  /usr/bin/time -v -o "$work/peak-$m.time" "$bench" --matcher="$m" --mode=peak \
    "$one/input/crosswalk" "$template_dir" >"$work/peak-$m.out"
  kib=$(peak_kib "$work/peak-$m.time")
  echo "   $m: peak resident $(calc %.2f "$kib * 1024 / 1e9") GB;" \
       "$(sed -n 's/.*: the matches add \(.*\) to the decoded.*/the matches add \1/p' "$work/peak-$m.out")"
  eval "peak_$m=$kib"
done
echo "   streaming / library: $(calc %.3f "$peak_streaming / $peak_library") ×"

# ---- 3. the tool on one photograph ----------------------------------------
echo "== 3. the tool on one photograph with $templates templates (target: 1.0 GB or less)"
run_tool "$one" tool-one
echo "   peak resident $(calc %.2f "$(peak_kib "$work/tool-one.time") * 1024 / 1e9") GB," \
     "wall $(wall_s "$work/tool-one.time") s"

# ---- 4. all cores ---------------------------------------------------------
echo "== 4. $photos photographs x $templates templates on all cores, $repeat rounds"
: >"$work/rounds.txt"
for ((r = 1; r <= repeat; r++)); do
  for m in library streaming; do
    s=$(/usr/bin/time -f "%U %S" -o "$work/cpu.time" \
        "$bench" --matcher="$m" --mode=pool "$photo_dir" "$template_dir" |
        sed -n 's/.*threads: \([0-9.]*\) s,.*/\1/p')
    echo "$m $s" >>"$work/rounds.txt"
    echo "cpu_$m $(awk '{ print $1 + $2 }' "$work/cpu.time")" >>"$work/rounds.txt"
  done
  s=$("$floor" --mode=pool "$photo_dir" "$template_dir" | sed -n 's/.*threads: \([0-9.]*\) s,.*/\1/p')
  echo "floor $s" >>"$work/rounds.txt"
  run_tool "$set_dir" tool-all
  echo "tool $(measured "$work/tool-all.out")" >>"$work/rounds.txt"
  echo "   round $r: $(awk -v r="$r" 'NR > (r - 1) * 6 { printf "%s %s s  ", $1, $2 }' "$work/rounds.txt")"
done
for what in library streaming floor tool cpu_library cpu_streaming; do
  eval "med_$what=$(awk -v w="$what" '$1 == w { print $2 }' "$work/rounds.txt" | median)"
done
echo "   medians: library matching $med_library s, streaming $med_streaming s," \
     "floor $med_floor s, the tool $med_tool s"
echo "   streaming / library matching: $(calc %.3f "$med_streaming / $med_library") ×;" \
     "processor time (user + system) $med_cpu_library s against $med_cpu_streaming s"
echo "   the tool / the floor (decoding and every library match): $(calc %.3f "$med_tool / $med_floor") ×" \
     "(target: 0.85 × or less)"
