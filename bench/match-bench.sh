#!/usr/bin/env bash
# Template matching side by side in one run, on phone-size photographs:
# the library's TM_CCOEFF_NORMED ("library"), the library's cross-correlation
# with the streaming normalisation (src/locate/template_match.h,
# "streaming": the tool's matching before its own cross-correlation), and the
# tool's own matching (src/locate/cross_corr.h, "shared": the templates'
# spectra kept for the run, a tile shared by templates transformed once, the
# tiles of a photograph at once).
#
#   bench/match-bench.sh [--photos N] [--size WxH] [--template-size WxH]
#                        [--templates K] [--repeat R] [--work DIR] [--no-build]
#                        [--before BUILD_DIR] [--no-one-core]
#                        [--template-sizes "WxH WxH ..."]
#
# Defaults: 8 photographs of 4032x3024 and 3 templates of 1200x500, drawn by
# crosswalk-scene into DIR (--template-sizes: one template of each size
# instead, each drawn from a scene of its own, e.g. "1180x488 1200x500
# 1232x516") (default /tmp/crosswalk-match-bench; a set already
# there with the same parameters is reused). It then runs:
#   1. the matchers on the first photograph, every template: the scores
#      must be the same to the bit (the shared matcher's best scores and
#      their positions);
#   2. one photograph matched against its K templates at once, once per
#      matcher, each in a process of its own: the peak resident size (GNU
#      time) and what the matches add to the decoded photograph;
#   3. the tool on that one photograph alone: its peak resident size;
#   4. R rounds, one after another: decoding and matching every photograph
#      x template on all cores with each matcher (crosswalk-match-bench
#      --mode=pool), the floor (crosswalk-floor --mode=pool: decoding and
#      every library match) and the tool's whole batch on the same
#      photographs (the measuring time it prints). The medians are compared, and the processor time of
#      the matchers. With --before, the tool of an earlier build
#      (BUILD_DIR/src/crosswalk: today's program) runs in every round too,
#      right after this one, and its report must be the same;
#   5. unless --no-one-core, R rounds pinned to core 0 (taskset -c 0): the
#      tool, the earlier build's tool with --before, and the one-thread
#      reference (crosswalk-floor --mode=serial: the whole measurement one
#      photograph after another on one thread; the earlier build's floor
#      with --before, so that the reference does not move with this build's
#      matching).
# The rounds interleave the programs, so that a machine shared with other
# work slows them alike; the medians are compared.
# Needs GNU time (/usr/bin/time). Build directory: $BUILD_DIR (default
# build-bench in the repository).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

photos=8
repeat=3
work=/tmp/crosswalk-match-bench
before=""
one_core=1
template_sizes=""

while [ $# -gt 0 ]; do
  case "$1" in
    --repeat) repeat="$2"; shift 2 ;;
    --before) before="$(cd "$2" && pwd)"; shift 2 ;;
    --no-one-core) one_core=0; shift ;;
    --template-sizes) template_sizes="$2"; shift 2 ;;
    *) set_option "$@"; shift "$taken" ;;
  esac
done
need /usr/bin/time "GNU time (/usr/bin/time)"
[ "$one_core" = 0 ] || need taskset
if [ -n "$before" ]; then
  [ -x "$before/src/crosswalk" ] || die "$before/src/crosswalk is not there"
  [ -x "$before/bench/crosswalk-floor" ] || die "$before/bench/crosswalk-floor is not there"
fi

if [ "$do_build" = 1 ]; then
  bench_build "$(nproc)" crosswalk crosswalk-scene crosswalk-floor crosswalk-match-bench \
    -- -DCROSSWALK_BUILD_TESTS=OFF
fi
floor="$build/bench/crosswalk-floor"
bench="$build/bench/crosswalk-match-bench"

# ---- the set --------------------------------------------------------------
set_dir="$work/set"
one="$work/one"
stamp="$photos $size $templates $template_size $template_sizes"
if set_is_current "$stamp"; then
  echo "== reusing the set in $work ($stamp)"
else
  echo "== drawing $photos photographs of $size and $templates templates of $template_size"
  draw_scene "$work/scene.log" --out "$set_dir" --seed 1 --prefix crossing_ --count "$photos" \
    --size "$size" --template-size "$template_size" --templates "$templates"
  if [ -n "$template_sizes" ]; then
    rm -f "$set_dir"/input/template/*
    k=0
    for t in $template_sizes; do
      k=$((k + 1))
      draw_scene "$work/scene.log" --out "$work/template-$k" --seed $((k + 1)) --count 1 \
        --size "$size" --templates 1 --template-size "$t"
      cp "$work/template-$k"/input/template/*.JPG "$set_dir/input/template/template_$k.JPG"
    done
  fi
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
echo "== 1. the scores of the matchers on the first photograph"
"$bench" --matcher=streaming --mode=peak --check "$one/input/crosswalk" "$template_dir" | grep "^check:"

# ---- 2. one photograph, its templates at once -----------------------------
echo "== 2. one photograph x $templates templates at once, each matcher in its own process"
for m in library streaming shared; do
  /usr/bin/time -v -o "$work/peak-$m.time" "$bench" --matcher="$m" --mode=peak \
    "$one/input/crosswalk" "$template_dir" >"$work/peak-$m.out"
  kib=$(peak_kib "$work/peak-$m.time")
  echo "   $m: peak resident $(calc %.2f "$kib * 1024 / 1e9") GB;" \
       "$(sed -n 's/.*: the matches add \(.*\) to the decoded.*/the matches add \1/p' "$work/peak-$m.out")"
  eval "peak_$m=$kib"
done
echo "   streaming / library: $(calc %.3f "$peak_streaming / $peak_library") ×;" \
     "shared / library: $(calc %.3f "$peak_shared / $peak_library") ×"

# ---- 3. the tool on one photograph ----------------------------------------
echo "== 3. the tool on one photograph with $templates templates (target: 1.0 GB or less)"
run_tool "$one" tool-one
echo "   peak resident $(calc %.2f "$(peak_kib "$work/tool-one.time") * 1024 / 1e9") GB," \
     "wall $(wall_s "$work/tool-one.time") s"

# ---- 4. all cores ---------------------------------------------------------
echo "== 4. $photos photographs x $templates templates on all cores, $repeat rounds"
: >"$work/rounds.txt"
for ((r = 1; r <= repeat; r++)); do
  for m in library streaming shared; do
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
  if [ -n "$before" ]; then
    cp "$set_dir/output/results.txt" "$work/results-now.txt"
    exe="$before/src/crosswalk" run_tool "$set_dir" before-all
    echo "before $(measured "$work/before-all.out")" >>"$work/rounds.txt"
    cmp -s "$set_dir/output/results.txt" "$work/results-now.txt" ||
      echo "   note: the earlier build's report differs from this build's"
  fi
  echo "   round $r: $(awk -v r="$r" '$1 == "library" { n++ } n == r { printf "%s %s s  ", $1, $2 }' "$work/rounds.txt")"
done
med_before=0
for what in library streaming shared floor tool $([ -n "$before" ] && echo before) \
    cpu_library cpu_streaming cpu_shared; do
  eval "med_$what=$(awk -v w="$what" '$1 == w { print $2 }' "$work/rounds.txt" | median)"
done
echo "   medians: library matching $med_library s, streaming $med_streaming s," \
     "shared $med_shared s, floor $med_floor s, the tool $med_tool s"
echo "   streaming / library matching: $(calc %.3f "$med_streaming / $med_library") ×;" \
     "shared / library: $(calc %.3f "$med_shared / $med_library") ×;" \
     "processor time (user + system) $med_cpu_library, $med_cpu_streaming, $med_cpu_shared s"
echo "   the tool / the floor (decoding and every library match): $(calc %.3f "$med_tool / $med_floor") ×" \
     "(target: 0.75 × or less)"
if [ -n "$before" ]; then
  echo "   the earlier build's tool / the floor: $(calc %.3f "$med_before / $med_floor") ×;" \
       "this build / the earlier: $(calc %.3f "$med_tool / $med_before") ×"
fi

# ---- 5. one core ----------------------------------------------------------
if [ "$one_core" = 1 ]; then
  reference_floor="$floor"
  [ -z "$before" ] || reference_floor="$before/bench/crosswalk-floor"
  echo "== 5. $photos photographs on core 0 (taskset -c 0), $repeat rounds"
  : >"$work/one-core.txt"
  for ((r = 1; r <= repeat; r++)); do
    run_tool "$set_dir" tool-one-core taskset -c 0
    echo "tool $(measured "$work/tool-one-core.out")" >>"$work/one-core.txt"
    if [ -n "$before" ]; then
      exe="$before/src/crosswalk" run_tool "$set_dir" before-one-core taskset -c 0
      echo "before $(measured "$work/before-one-core.out")" >>"$work/one-core.txt"
    fi
    s=$(taskset -c 0 "$reference_floor" --mode=serial --config="$set_dir/input/config.json" \
        "$photo_dir" "$template_dir" | sed -n 's/^serial:.*: \([0-9.]*\) s (.*/\1/p')
    echo "reference $s" >>"$work/one-core.txt"
    echo "   round $r: $(awk -v r="$r" '$1 == "tool" { n++ } n == r { printf "%s %s s  ", $1, $2 }' "$work/one-core.txt")"
  done
  for what in tool reference $([ -n "$before" ] && echo before); do
    eval "one_$what=$(awk -v w="$what" '$1 == w { print $2 }' "$work/one-core.txt" | median)"
  done
  echo "   medians: the tool $one_tool s, the one-thread reference $one_reference s"
  echo "   the tool is $(calc %.2f "$one_reference / $one_tool") × faster than the reference" \
       "(target: 1.9 × or more)"
  if [ -n "$before" ]; then
    echo "   the earlier build's tool: $one_before s, $(calc %.2f "$one_reference / $one_before") × faster"
  fi
fi
