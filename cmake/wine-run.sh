#!/usr/bin/env bash
# wine-run.sh [--default-prefix DIR] PROGRAM.exe ARGS...
# Runs a Windows program through Wine: quiet (WINEDEBUG=-all), 64-bit, in
# the Wine prefix CROSSWALK_WINEPREFIX, else DIR (the build folder's, as the
# toolchain file passes it), else WINEPREFIX, else one in the cache; a
# prefix is created on its first start.
#
# The ANSI code page Wine gives the program follows the locale (Wine ignores
# the registry's setting): LANG ja_JP.UTF-8 gives 932, en_US.UTF-8 or
# C.UTF-8 gives 1252. CROSSWALK_WINE_CODEPAGE=932 or 1252 picks one, with
# the locales build-windows-deps.sh makes in the cache. A UTF-8 locale is
# needed for Wine to read non-ASCII Unix file names right; without any,
# C.UTF-8 is used.
set -euo pipefail
cache="${CROSSWALK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/crosswalk-windows}"
export WINEDEBUG=-all
default_prefix=""
if [ "${1:-}" = "--default-prefix" ]; then
  default_prefix="$2"
  shift 2
fi
export WINEPREFIX="${CROSSWALK_WINEPREFIX:-${default_prefix:-${WINEPREFIX:-$cache/wineprefix}}}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
case "${CROSSWALK_WINE_CODEPAGE:-}" in
  932) unset LC_ALL; export LANG=ja_JP.UTF-8 LOCPATH="$cache/locale" ;;
  1252) unset LC_ALL; export LANG=en_US.UTF-8 LOCPATH="$cache/locale" ;;
  "") ;;
  *) echo "wine-run: CROSSWALK_WINE_CODEPAGE must be 932 or 1252" >&2; exit 2 ;;
esac
case "${LC_ALL:-${LANG:-}}" in
  *.UTF-8 | *.utf8) ;;
  *)
    unset LC_ALL
    export LANG=C.UTF-8
    ;;
esac
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine64 || command -v wine)"

# On a loaded machine Wine itself fails now and then: its server loses a
# client ("wine client error:..."), or kills a program that is slow to go
# after it has ended (a test killed by a signal after its summary said it
# passed), or does not start a test program at all (it fails having printed
# nothing). Then the program is run again, saying so, up to twice more (on
# a machine running two builds at once, one long test was killed after its
# summary twice in a row); any other failure is the program's own and is
# given back as it is. The output is held until the program ends, stdout
# and stderr each in its own stream.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
attempt() {
  status=0
  "$wine" "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
}
wine_failed() {
  grep -q -a '^wine client error' "$scratch/out" "$scratch/err" && return 0
  # A test program always prints before it tests anything: one that failed
  # having printed nothing at all on either stream was never started.
  if [ "$status" -ne 0 ] && [ ! -s "$scratch/out" ] && [ ! -s "$scratch/err" ]; then
    case "$1" in *_test.exe) return 0 ;; esac
  fi
  [ "$status" -gt 128 ] && grep -q -a '^\[  PASSED  \]' "$scratch/out" &&
    ! grep -q -a '^\[  FAILED  \]' "$scratch/out"
}
attempt "$@"
for retry in 1 2; do
  wine_failed "$@" || break
  # A failed run's standard output is dropped: ctest reads the test's
  # result (a skip, say) from the output, and only the last run's counts.
  cat "$scratch/err" >&2
  echo "wine-run: Wine itself failed (exit status $status); running $1 again ($retry of 2)" >&2
  attempt "$@"
done
cat "$scratch/out"
cat "$scratch/err" >&2
exit "$status"
