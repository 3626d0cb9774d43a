#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine, builds the tool into build/
# (or $BUILD_DIR, as build.sh does) and runs it on the bundled sample
# survey, then shows the report, writes the pictures of each measurement and
# ends by printing the path of the survey page.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
BUILD_DIR="$build" bash "$root/scripts/build.sh"
cd "$root/samples/demo/run"
"$build/src/app/crosswalk"
echo
echo "== ../output/results.txt =="
cat ../output/results.txt
echo
echo "== pictures of each measurement (crosswalk-inspect) =="
"$build/src/app/crosswalk-inspect"
echo
echo "== the survey at a glance (open it in a browser)"
echo "$root/samples/demo/output/inspect/index.html"
