#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine, builds the project with
# warnings as errors and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
BUILD_DIR="$root/build" bash "$root/scripts/build.sh" -DCROSSWALK_WERROR=ON
cd "$root/build"
ctest --output-on-failure -j "$(nproc)"
