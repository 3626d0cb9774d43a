# The pieces the benchmark scripts share, sourced by each of them after its
# `set -euo pipefail`: building into the bench build folder, drawing sets
# with crosswalk-scene, running the tool timed by GNU time, memory control
# groups, and reading the figures back. Messages name the calling script.
#
# Sets: root (the repository), build ($BUILD_DIR, default build-bench in the
# repository), exe, scene. The callers set work (the folder of sets and logs).

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
exe="$build/src/app/crosswalk"
scene="$build/tools/crosswalk-scene"
bench_name="$(basename "$0")"

die() {
  echo "$bench_name: $*" >&2
  exit 1
}

# usage: the script's header comment, from its second line to `set -euo`.
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

# ---- the command line -------------------------------------------------------
# The options of the drawn set, with their defaults (the callers set photos
# and work), and those every script takes.
size=4032x3024
template_size=1200x500
templates=3
do_build=1

# set_option ARG [VALUE]: takes --photos, --size, --template-size,
# --templates, --work, --no-build or --help and sets taken to the number of
# words it used; ends the run for any other argument.
set_option() {
  case "$1" in
    --photos) photos="$2"; taken=2 ;;
    --size) size="$2"; taken=2 ;;
    --template-size) template_size="$2"; taken=2 ;;
    --templates) templates="$2"; taken=2 ;;
    --work) work="$2"; taken=2 ;;
    --no-build) do_build=0; taken=1 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "$bench_name: unknown argument $1" >&2; exit 2 ;;
  esac
}

# need TOOL [WHAT]: ends the run when TOOL is not there.
need() { command -v "$1" >/dev/null || die "${2:-$1} is needed"; }

# bench_build JOBS TARGET... [-- CMAKE_OPTION...]: a Release build of the
# targets in $build.
bench_build() {
  local jobs="$1" targets=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do targets+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  echo "== building (Release) in $build"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$build" -j "$jobs" --target "${targets[@]}" >/dev/null
}

# ---- the sets ---------------------------------------------------------------
# set_is_current STAMP: true when $work holds a set drawn with STAMP (the
# parameters it was drawn with); otherwise $work is emptied for a new one,
# which stamp_set marks when it is complete.
set_is_current() {
  [ -f "$work/set.stamp" ] && [ "$(cat "$work/set.stamp")" = "$1" ] && return 0
  rm -rf "$work"
  mkdir -p "$work"
  return 1
}
stamp_set() { echo "$1" >"$work/set.stamp"; }

# draw_scene LOG ARG...: crosswalk-scene with these arguments, its messages
# added to LOG.
draw_scene() {
  local log="$1"
  shift
  "$scene" "$@" >>"$log" 2>&1 || die "the scene generator failed (see $log)"
}

# link_set FROM TO: a folder laid out as users lay it out, with the
# templates and the configuration of FROM as hard links and no photograph
# yet (the caller links them into TO/input/crosswalk).
link_set() {
  mkdir -p "$2/input/crosswalk" "$2/output" "$2/run"
  cp -rl "$1/input/template" "$2/input/template"
  ln "$1/input/config.json" "$2/input/config.json"
}

# ---- memory control groups --------------------------------------------------
# make_group NAME BYTES: a memory control group (BYTES 0: no limit, made
# only to read its peak), cgroup v2 under the hierarchy's top or v1 under
# the shell's own memory group, swap not allowed; prints its folder, or
# nothing when none can be made (not root, no memory controller).
make_group() {
  local name="$1" bytes="$2" line mount rel dir
  [ "$(id -u)" = 0 ] || return 0
  line=$(grep -E '^[0-9]+:([^:]*,)?memory(,[^:]*)?:' /proc/self/cgroup | head -1 || true)
  if [ -n "$line" ]; then
    mount=$(awk '$0 ~ / - cgroup / && $NF ~ /(^|,)memory(,|$)/ { print $5; exit }' /proc/self/mountinfo)
    rel=${line#*:*:}
    dir="$mount$rel/$name"
    [ "$rel" = / ] && dir="$mount/$name"
    mkdir -p "$dir" 2>/dev/null || return 0
    if [ "$bytes" != 0 ]; then
      echo "$bytes" >"$dir/memory.limit_in_bytes" 2>/dev/null || return 0
      [ -f "$dir/memory.memsw.limit_in_bytes" ] && echo "$bytes" >"$dir/memory.memsw.limit_in_bytes"
    fi
  else
    mount=$(awk '$0 ~ / - cgroup2 / { print $5; exit }' /proc/self/mountinfo)
    [ -n "$mount" ] || return 0
    echo +memory >"$mount/cgroup.subtree_control" 2>/dev/null || return 0
    dir="$mount/$name"
    mkdir -p "$dir" 2>/dev/null || return 0
    if [ "$bytes" != 0 ]; then echo "$bytes" >"$dir/memory.max" 2>/dev/null || return 0; fi
    [ -f "$dir/memory.swap.max" ] && echo 0 >"$dir/memory.swap.max"
  fi
  echo "$dir"
}

# group_peak DIR: the group's peak in bytes (v2 memory.peak, v1
# memory.max_usage_in_bytes).
group_peak() {
  if [ -f "$1/memory.peak" ]; then cat "$1/memory.peak"; else cat "$1/memory.max_usage_in_bytes"; fi
}

remove_group() { rmdir "$1" 2>/dev/null || true; }

# ---- running the tool ---------------------------------------------------------
# timed_tool [--group DIR] SET NAME [PREFIX...]: runs the tool from SET/run
# under /usr/bin/time -v, PREFIX... between the two (taskset, perf record),
# inside the memory control group DIR when given (GNU time with it);
# leaves $work/NAME.out, .err and .time and returns the tool's exit code.
timed_tool() {
  local group=""
  if [ "$1" = --group ]; then group="$2"; shift 2; fi
  local set="$1" name="$2"
  shift 2
  (
    cd "$set/run"
    [ -z "$group" ] || echo "$BASHPID" >"$group/cgroup.procs"
    exec /usr/bin/time -v -o "$work/$name.time" "$@" "$exe" \
      >"$work/$name.out" 2>"$work/$name.err" </dev/null
  )
}

# run_tool [--group DIR] SET NAME [PREFIX...]: timed_tool, the run ended with
# the tool's last messages when it fails.
run_tool() {
  local name="$2"
  [ "$1" = --group ] && name="$4"
  timed_tool "$@" || {
    echo "$bench_name: the tool failed ($name):" >&2
    tail -5 "$work/$name.err" >&2
    exit 1
  }
}

# ---- the figures ----------------------------------------------------------------
# The measuring time the tool prints: "[crosswalk detected(time taken:X s)!]"
# (after the files are read, as the floor's clock starts after reading).
measured() { sed -n 's/.*crosswalk detected(time taken:\([0-9.]*\) s).*/\1/p' "$1"; }
# Peak resident memory in KiB, and the wall time in seconds, from /usr/bin/time -v.
peak_kib() { sed -n 's/.*Maximum resident set size (kbytes): *\([0-9]*\).*/\1/p' "$1"; }
wall_s() {
  awk -F: '/Elapsed \(wall clock\)/ { n = split($0, a, ":"); s = 0;
    for (i = 2; i <= n; i++) s = s * 60 + a[i]; print s }' "$1"
}
# calc FORMAT EXPRESSION: the expression worked out by awk, printed with FORMAT.
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
