#!/usr/bin/env bash
# Throughput and memory of the batch on a phone-size set, against the floor
# (decoding and template matching alone) measured in the same run.
#
#   bench/run-bench.sh [--photos N] [--size WxH] [--template-size WxH]
#                      [--templates K] [--work DIR] [--no-build] [--no-stages]
#                      [--huge N] [--memory-only]
#
# Defaults: 24 photographs of 4032x3024 and 3 templates of 1200x500, drawn
# by crosswalk-scene into DIR (default /tmp/crosswalk-bench; a set already
# there with the same parameters is reused). It then runs:
#   1. the floor on all cores (crosswalk-floor --mode=pool, OpenCV's large
#      buffers reused as the batch reuses them), and the same with fresh
#      buffers (--fresh-buffers: what page faults cost);
#   2. the batch on all cores, under /usr/bin/time -v;
#   3. the batch pinned to one core (taskset -c 0), timed; then once more
#      under perf record, and perf report --sort dso gives the share of time
#      outside OpenCV (the profiled run is not used for timing);
#   4. the whole measurement one photograph after another on one thread,
#      pinned (crosswalk-floor --mode=serial): what one thread does;
#   5. the batch on all cores with four times the photographs (hard links of
#      the same files under other names), under /usr/bin/time -v;
#   6. the stage micro-benchmarks on one of the photographs;
#   7. the batch inside a memory control group of 4 GB and of 2 GB (made for
#      the run; needs root and cgroup v1 or v2), time and peak against the
#      unlimited run of 2.;
#   8. the batch of --huge photographs (default 5000, hard links of the set
#      under other names) against the set's own: peak memory;
#   9. the first 8 photographs against the floor on the same 8: the end of a
#      batch with fewer photographs than cores.
# --memory-only runs 2., 7., 8. and 9. alone. It prints the figures with the targets they are held against. It takes
# several minutes at 12 MP. Needs perf, taskset and GNU time (/usr/bin/time).
# Build directory: $BUILD_DIR (default build-bench in the repository).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

photos=24
work=/tmp/crosswalk-bench
do_stages=1
huge=5000
memory_only=0

while [ $# -gt 0 ]; do
  case "$1" in
    --no-stages) do_stages=0; shift ;;
    --huge) huge="$2"; shift 2 ;;
    --memory-only) memory_only=1; do_stages=0; shift ;;
    *) set_option "$@"; shift "$taken" ;;
  esac
done
big=$((photos * 4))

for tool in perf taskset /usr/bin/time; do need "$tool"; done

if [ "$do_build" = 1 ]; then
  bench_build "$(nproc)" crosswalk crosswalk-scene crosswalk-floor crosswalk-stages-bench
fi
floor="$build/bench/crosswalk-floor"
stages="$build/bench/crosswalk-stages-bench"

# ---- the sets -------------------------------------------------------------
# The generator draws several photographs at once itself, as many as the
# memory holds, so one generator draws the set; it is kept: a later run with
# the same parameters reuses it.
small="$work/set-$photos"
large="$work/set-$big"
stamp="$photos $size $templates $template_size"
if set_is_current "$stamp"; then
  echo "== reusing the set in $work ($stamp)"
else
  echo "== drawing $photos photographs of $size and $templates templates of $template_size" \
       "(1 generators at once)"
  draw_scene "$work/scene.log" --out "$small" --seed 1 --prefix crossing_1_ \
    --count "$photos" --size "$size" --template-size "$template_size" --templates "$templates"
  # The large set: the same files four times over under other names, so the
  # two sets differ only in their number of photographs.
  link_set "$small" "$large"
  for copy in a b c d; do
    for f in "$small"/input/crosswalk/*.JPG; do
      ln "$f" "$large/input/crosswalk/${copy}_$(basename "$f")"
    done
  done
  stamp_set "$stamp"
fi
photo_bytes=$(du -sb "$small/input/crosswalk" | cut -f1)
echo "   photographs: $(du -sh "$small/input/crosswalk" | cut -f1) on disk" \
     "($((photo_bytes / photos / 1024)) KiB each)"

if [ "$memory_only" = 0 ]; then
# ---- 1. the floor ---------------------------------------------------------
echo "== 1. floor on all cores: decoding and matching of every photograph x template"
"$floor" --mode=pool "$small/input/crosswalk" "$small/input/template" | tee "$work/floor.txt"
"$floor" --mode=pool --fresh-buffers "$small/input/crosswalk" "$small/input/template" |
  tee -a "$work/floor.txt"
floor_s=$(sed -n 's/^floor:.*: \([0-9.]*\) s,.*/\1/p' "$work/floor.txt")
fresh_s=$(sed -n 's/^floor (fresh buffers):.*: \([0-9.]*\) s,.*/\1/p' "$work/floor.txt")

fi

# ---- 2. the batch on all cores -------------------------------------------
echo "== 2. batch on all cores, $photos photographs"
run_tool "$small" all
cp "$small/output/results.txt" "$work/results-all.txt"
all_s=$(measured "$work/all.out")
rss_small=$(peak_kib "$work/all.time")
# The peak depends on how many matches happen to overlap (up to one per
# thread, about 0.6 GB each at 12 MP) and varies by some 10 % from run to run
# on 24 photographs; the largest of three runs is the figure compared.
for again in 2 3; do
  run_tool "$small" "all-$again"
  rss=$(peak_kib "$work/all-$again.time")
  [ "$rss" -gt "$rss_small" ] && rss_small=$rss
done
echo "   measuring: $all_s s; peak resident memory $((rss_small / 1024)) MiB (largest of 3 runs)"

if [ "$memory_only" = 0 ]; then
# ---- 3. the batch pinned to one core --------------------------------------
echo "== 3. batch pinned to core 0 (taskset -c 0)"
run_tool "$small" one taskset -c 0
one_s=$(measured "$work/one.out")
echo "   measuring: $one_s s; peak resident memory $(( $(peak_kib "$work/one.time") / 1024 )) MiB"
echo "   again under perf record, for the shares"
run_tool "$small" perf taskset -c 0 perf record -q -F 499 -o "$work/perf.data" --
perf report -i "$work/perf.data" --sort dso --stdio 2>/dev/null |
  awk '/%/ && $1 ~ /%$/ { sub(/%/, "", $1); print $1 "\t" $2 }' >"$work/dso.txt"
# OpenCV and what it calls on its own: its codecs and oneTBB, which runs
# both the batch's pipeline and OpenCV's parallel loops. Kernel samples are
# shown apart: they are almost all page faults and the zeroing of fresh pages
# for the large buffers OpenCV allocates inside its calls (matchTemplate's
# score map and integral images). Outside OpenCV is the rest: the tool's own
# code, the C and C++ libraries (memcpy and malloc called from OpenCV count
# here too, so the share is an upper bound) and the loader.
inside_re='^(libopencv|libtbb|libjpeg|libturbojpeg|libpng|libtiff|libwebp|libz\.|libopenjp2|libIlmImf|libOpenEXR|libImath|libgdal|liblapack|libblas|libopenblas|libgfortran|libgomp|libva|libOpenCL)'
share() { awk -F'\t' -v re="$1" -v neg="$2" '{ m = ($2 ~ re); if (neg) m = !m; if (m) s += $1 } END { printf "%.2f", s }' "$work/dso.txt"; }
inside_pct=$(share "$inside_re" 0)
kernel_pct=$(share '^\[kernel' 0)
outside_pct=$(awk -F'\t' -v re="$inside_re" '$2 !~ re && $2 !~ /^\[kernel/ { s += $1 } END { printf "%.2f", s }' "$work/dso.txt")
own_pct=$(share '^crosswalk$' 0)
echo "   measuring under perf: $(measured "$work/perf.out") s. Samples by shared object (perf report --sort dso):"
awk -F'\t' '$1 >= 0.05 { printf "     %6.2f%%  %s\n", $1, $2 }' "$work/dso.txt"
echo "   inside OpenCV and its libraries: $inside_pct %; kernel: $kernel_pct %;" \
     "outside OpenCV (user space): $outside_pct %, of which the tool's own code $own_pct %"

# ---- 4. one thread -------------------------------------------------------
echo "== 4. the whole measurement on one thread, pinned to core 0"
taskset -c 0 "$floor" --mode=serial --config="$small/input/config.json" \
  "$small/input/crosswalk" "$small/input/template" | tee "$work/serial.txt"
serial_s=$(sed -n 's/^serial:.*: \([0-9.]*\) s (.*/\1/p' "$work/serial.txt")

# ---- 5. four times the photographs ---------------------------------------
echo "== 5. batch on all cores, $big photographs"
run_tool "$large" big
big_s=$(measured "$work/big.out")
rss_large=$(peak_kib "$work/big.time")
echo "   measuring: $big_s s; peak resident memory $((rss_large / 1024)) MiB"
# Each photograph appears four times in the large set, under the prefixes
# a_ to d_: its lines must be the small set's.
if ! diff <(for copy in a b c d; do sed "s/^/${copy}_/" "$small/output/results.txt"; done | sort) \
          <(sort "$large/output/results.txt") >/dev/null; then
  echo "   note: the large set's report does not repeat the small set's lines"
fi

fi

# ---- 6. stage micro-benchmarks -------------------------------------------
if [ "$do_stages" = 1 ]; then
  echo "== 6. stage micro-benchmarks on one photograph"
  first_photo=$(ls "$small"/input/crosswalk/*.JPG | head -1)
  "$stages" --benchmark_min_time=0.5 --config="$small/input/config.json" \
    "$first_photo" "$small"/input/template/*.JPG 2>&1 | grep -v '^\*\*\*WARNING' |
    tee "$work/stages.txt"
fi

# ---- 7. inside a memory limit ----------------------------------------------
declare -A limited_s limited_rss
for gib in 4 2; do
  echo "== 7. batch on all cores inside a memory limit of $gib GiB"
  group=$(make_group "crosswalk-bench-$$-$gib" $((gib << 30)))
  if [ -z "$group" ]; then
    echo "   skipped: no memory control group can be made here (needs root and cgroup v1 or v2)"
    continue
  fi
  run_tool --group "$group" "$small" "limit-$gib"
  remove_group "$group"
  cmp -s "$small/output/results.txt" "$work/results-all.txt" ||
    echo "   note: the report differs from the unlimited run's"
  limited_s[$gib]=$(measured "$work/limit-$gib.out")
  limited_rss[$gib]=$(peak_kib "$work/limit-$gib.time")
  echo "   measuring: ${limited_s[$gib]} s; peak resident memory $((limited_rss[$gib] / 1024)) MiB"
done

# ---- 8. a batch of many photographs ------------------------------------------
echo "== 8. batch on all cores, $huge photographs (hard links of the set)"
many="$work/set-many-$huge"
if [ "$(ls "$many/input/crosswalk" 2>/dev/null | wc -l)" != "$huge" ]; then
  rm -rf "$many"
  link_set "$small" "$many"
  files=("$small"/input/crosswalk/*.JPG)
  for ((k = 0; k < huge; k++)); do
    ln "${files[k % ${#files[@]}]}" "$many/input/crosswalk/m${k}_$(basename "${files[k % ${#files[@]}]}")"
  done
fi
run_tool "$many" many
many_s=$(measured "$work/many.out")
rss_many=$(peak_kib "$work/many.time")
echo "   measuring: $many_s s; peak resident memory $((rss_many / 1024)) MiB"

# ---- 9. fewer photographs than cores --------------------------------------
echo "== 9. the first 8 photographs against the floor on them"
eight="$work/set-8"
if [ "$(ls "$eight/input/crosswalk" 2>/dev/null | wc -l)" != 8 ]; then
  rm -rf "$eight"
  link_set "$small" "$eight"
  for f in $(ls "$small"/input/crosswalk/*.JPG | head -8); do ln "$f" "$eight/input/crosswalk/"; done
fi
"$floor" --mode=pool "$eight/input/crosswalk" "$eight/input/template" | tee "$work/floor-8.txt"
floor8_s=$(sed -n 's/^floor:.*: \([0-9.]*\) s,.*/\1/p' "$work/floor-8.txt")
best8=""
for again in 1 2 3; do
  run_tool "$eight" "eight-$again"
  t=$(measured "$work/eight-$again.out")
  if [ -z "$best8" ] || awk "BEGIN { exit !($t < $best8) }"; then best8=$t; fi
done
echo "   measuring: $best8 s (best of 3)"
if [ "$memory_only" = 1 ]; then
  "$floor" --mode=pool "$small/input/crosswalk" "$small/input/template" | tee "$work/floor.txt"
  floor_s=$(sed -n 's/^floor:.*: \([0-9.]*\) s,.*/\1/p' "$work/floor.txt")
fi

# ---- summary -------------------------------------------------------------
verdict() { if awk "BEGIN { exit !($1) }"; then echo "met"; else echo "MISSED"; fi; }
echo
echo "== summary ($photos photographs of $size, $templates templates of $template_size, $(nproc) cores)"
for gib in 4 2; do
  [ -n "${limited_s[$gib]:-}" ] || continue
  printf '   inside %d GiB:     %8.2f s, peak %d MiB  (unlimited: %.2f s, peak %d MiB)\n' "$gib" \
    "${limited_s[$gib]}" "$((limited_rss[$gib] / 1024))" "$all_s" "$((rss_small / 1024))"
done
ratio_many=$(calc %.3f "$rss_many / $rss_small")
printf '   peak memory %d / %d photographs:  %d / %d MiB = %.3f  (target <= 1.10)  %s\n' \
  "$huge" "$photos" "$((rss_many / 1024))" "$((rss_small / 1024))" "$ratio_many" \
  "$(verdict "$ratio_many <= 1.10")"
ratio8=$(calc %.3f "$best8 / $floor8_s")
printf '   8 photographs / floor on them:     %.2f / %.2f s = %.3f  (target <= 1.10)  %s\n' \
  "$best8" "$floor8_s" "$ratio8" "$(verdict "$ratio8 <= 1.10")"
ratio_floor=$(calc %.3f "$all_s / $floor_s")
printf '   %d photographs / floor:            %.3f  (target <= 1.05)  %s\n' \
  "$photos" "$ratio_floor" "$(verdict "$ratio_floor <= 1.05")"
if [ "$memory_only" = 1 ]; then
  echo "   logs: $work"
  exit 0
fi
printf '   all cores:       %8.2f s  %6.3f photographs/s\n' "$all_s" "$(calc %.3f "$photos / $all_s")"
printf '   one core:        %8.2f s  %6.3f photographs/s (taskset -c 0)\n' "$one_s" "$(calc %.3f "$photos / $one_s")"
printf '   speed-up:        %8.2f x\n' "$(calc %.2f "$one_s / $all_s")"
printf '   floor:           %8.2f s  (crosswalk-floor --mode=pool, buffers reused as the batch does; %.2f s with fresh buffers)\n' "$floor_s" "$fresh_s"
printf '   one thread:      %8.2f s  (crosswalk-floor --mode=serial, pinned)\n' "$serial_s"
printf '   %d photographs:  %8.2f s  %6.3f photographs/s\n' "$big" "$big_s" "$(calc %.3f "$big / $big_s")"
echo
ratio_floor=$(calc %.3f "$all_s / $floor_s")
ratio_one=$(calc %.3f "$one_s / $serial_s")
ratio_mem=$(calc %.3f "$rss_large / $rss_small")
printf '   wall on all cores / floor:         %.3f  (target <= 1.15)  %s\n' \
  "$ratio_floor" "$(verdict "$ratio_floor <= 1.15")"
printf '   time outside OpenCV, one core:     %.2f %%  (target < 5 %%)  %s\n' \
  "$outside_pct" "$(verdict "$outside_pct < 5")"
printf '   pinned batch / one thread:         %.3f  (target <= 1.00, noise ~1 %%)  %s\n' \
  "$ratio_one" "$(verdict "$ratio_one <= 1.01")"
printf '   peak memory %d / %d photographs:  %d / %d MiB = %.3f  (target <= 1.10)  %s\n' \
  "$big" "$photos" "$((rss_large / 1024))" "$((rss_small / 1024))" "$ratio_mem" \
  "$(verdict "$ratio_mem <= 1.10")"
echo "   logs and perf.data: $work"
