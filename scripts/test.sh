#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine, builds the project with
# warnings as errors and runs the whole test suite, then the survey page's
# test in a headless browser (label "browser") and a survey on a one-node
# Slurm cluster started on this machine (label "slurm"); then cross-builds the
# Windows programs (scripts/build-windows.sh, its libraries cached outside
# the tree) and runs their tests through Wine, under the Japanese code page
# 932 and under the Western 1252, and runs the zip's sample with its run.bat;
# then builds the project again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the suite once
# more; then replays the fuzzers' regression inputs and fuzzes each target
# for a bounded time. Any failure or sanitizer finding fails the run.
#
#   CROSSWALK_FUZZ_SECONDS  how long each fuzz target runs (default 60; 0
#                           replays the regression inputs only)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
bash "$root/scripts/install-deps.sh"

echo "== build and test"
BUILD_DIR="$root/build" bash "$root/scripts/build.sh" -DCROSSWALK_WERROR=ON
(cd "$root/build" && ctest --output-on-failure -j "$jobs" -LE 'browser|slurm')

echo "== a survey on a one-node Slurm cluster (skips itself where Slurm cannot be installed)"
(cd "$root/build" && ctest --output-on-failure -L slurm)

echo "== the survey page in a headless browser"
(cd "$root/build" && ctest --output-on-failure -L browser)

echo "== Windows build, its tests through Wine under code pages 932 and 1252"
bash "$root/scripts/build-windows.sh" -DCROSSWALK_WERROR=ON
for code_page in 932 1252; do
  (
    cd "$root/build-windows"
    export CROSSWALK_WINE_CODEPAGE="$code_page" CROSSWALK_EXPECT_ACP="$code_page"
    ctest --output-on-failure -j "$jobs"
  )
done
bash "$root/scripts/check-windows-zip.sh"

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
# Warnings are held to -Werror by the build above; GCC's sanitizer
# instrumentation gives false -Wmaybe-uninitialized in std::regex and
# std::function, so this build does not stop on warnings.
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCROSSWALK_WERROR=OFF \
  -DCROSSWALK_SANITIZE=address,undefined -DCROSSWALK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
(
  cd "$root/build-asan"
  export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # The memory tests hold the real program to a memory limit; the
  # sanitizers' own memory would only measure themselves.
  ctest --output-on-failure -j "$jobs" -LE 'browser|memory|slurm'
)

echo "== fuzz"
cmake -S "$root/fuzz" -B "$root/build-fuzz" -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$root/build-fuzz" -j "$jobs"
seconds="${CROSSWALK_FUZZ_SECONDS:-60}"
for target in config photo decode exif; do
  fuzzer="$root/build-fuzz/${target}_fuzz"
  corpus="$root/fuzz/corpus/$target"
  # Every kept input (the seeds and the crashes found before) once.
  find "$corpus" -type f -print0 | xargs -0 -r "$fuzzer" -rss_limit_mb=2048 -timeout=20 >/dev/null 2>&1 ||
    { echo "$target: a regression input fails:"; find "$corpus" -type f -print0 | xargs -0 -r "$fuzzer" -timeout=20 2>&1 | tail -40; exit 1; }
  if [ "$seconds" -gt 0 ]; then
    # New inputs go to a scratch corpus; a crash is written into the kept
    # corpus, to be committed as a regression input.
    scratch="$root/build-fuzz/corpus-$target"
    mkdir -p "$scratch"
    log="$root/build-fuzz/$target.log"
    if ! "$fuzzer" "$scratch" "$corpus" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$corpus/crash-" >"$log" 2>&1; then
      tail -60 "$log"
      echo "$target: the fuzzer found a failure; the input is kept in $corpus"
      exit 1
    fi
    grep -E '^stat::number_of_executed_units|^Done' "$log" || true
  fi
done
echo "== all tests passed"
