#!/usr/bin/env bash
# Builds the Windows (64-bit) programs on Debian 12 with one command:
# cross-builds the libraries once (scripts/build-windows-deps.sh, cached
# outside the tree), configures the project with the MinGW-w64 toolchain
# into build-windows/ (or $BUILD_DIR) and builds it, the tests included,
# which run through Wine:
#
#   (cd build-windows && ctest)
#
# Works from a clone or from a source export without .git. Extra arguments
# go to the configure step, e.g. -DCROSSWALK_WERROR=ON. Leaves the programs
# in build-windows/bin/ and packs dist/crosswalk-VERSION-windows-x64.zip.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-windows}"
jobs="${CROSSWALK_JOBS:-$(nproc)}"

prefix="$(bash "$root/scripts/build-windows-deps.sh")"
export CROSSWALK_WINDOWS_PREFIX="$prefix"

# Wine's prefix lives in the build folder (the toolchain file points the
# tests there); it is made before the build, whose test discovery runs the
# tests through Wine several at a time.
wineprefix="${CROSSWALK_WINEPREFIX:-$build/wineprefix}"
mkdir -p "$build"
if [ ! -f "$wineprefix/system.reg" ]; then
  echo "build-windows: making the Wine prefix $wineprefix" >&2
  "$root/cmake/wine-run.sh" --default-prefix "$wineprefix" wineboot --init >/dev/null 2>&1 || true
  WINEPREFIX="$wineprefix" wineserver -w 2>/dev/null || true
fi

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCROSSWALK_WINDOWS_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
  -DCROSSWALK_BUILD_BENCHMARKS=OFF -DCROSSWALK_BUILD_TOOLS=OFF "$@" >/dev/null
cmake --build "$build" -j "$jobs"

# Linked statically: the programs may import Windows's own DLLs only.
for exe in crosswalk.exe crosswalk-inspect.exe; do
  other="$(x86_64-w64-mingw32-objdump -p "$build/bin/$exe" | sed -n 's/^\s*DLL Name: //p' |
    grep -viE '^(kernel32|msvcrt|shell32|user32|advapi32|gdi32|ole32|oleaut32|ws2_32|psapi|bcrypt|ntdll|shlwapi|api-ms-win-.*)\.dll$' || true)"
  if [ -n "$other" ]; then
    echo "build-windows: $exe needs DLLs Windows does not have: $other" >&2
    exit 1
  fi
done

# The zip for Windows users: the two programs, the pictures' font with its
# licence in fonts\ beside them, the guides in English and Japanese, and the
# bundled sample laid out ready to run with run.bat (the report) and
# survey.bat (the report, the pictures and the survey page) in its run\ folder. Text
# files get CR LF line ends; the Japanese guide and the font's licence
# (Japanese and English) are UTF-8 with a byte-order mark, which Notepad
# reads on every Windows.
font="/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf"
font_license="/usr/share/doc/fonts-ipaexfont-gothic/copyright"
for f in "$font" "$font_license"; do
  if [ ! -f "$f" ]; then
    echo "build-windows: $f is missing: apt-get install fonts-ipaexfont-gothic" >&2
    exit 1
  fi
done
version="$(sed -n 's/^project(crosswalk VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
name="crosswalk-$version-windows-x64"
stage="$build/dist/$name"
rm -rf "$build/dist"
mkdir -p "$stage/sample/run" "$stage/sample/output"
for exe in crosswalk.exe crosswalk-inspect.exe; do
  cp "$build/bin/$exe" "$stage/"
done
crlf() { sed 's/\r*$/\r/' "$1"; }
mkdir -p "$stage/fonts"
cp "$font" "$stage/fonts/"
{ printf '\xEF\xBB\xBF'; crlf "$font_license"; } >"$stage/fonts/IPA_Font_License.txt"
crlf "$root/packaging/windows/README-en.txt" >"$stage/README-en.txt"
{ printf '\xEF\xBB\xBF'; crlf "$root/packaging/windows/README-ja.txt"; } >"$stage/README-ja.txt"
cp -r "$root/samples/demo/input" "$stage/sample/"
find "$stage" -name .gitkeep -delete
# The .bat files' Japanese lines in Shift_JIS, as cmd reads them under
# code page 932.
crlf "$root/packaging/windows/run.bat" | iconv -f UTF-8 -t CP932 >"$stage/sample/run/run.bat"
crlf "$root/packaging/windows/survey.bat" | iconv -f UTF-8 -t CP932 >"$stage/sample/run/survey.bat"
mkdir -p "$root/dist"
rm -f "$root/dist/$name.zip"
(cd "$build/dist" && cmake -E tar cf "$root/dist/$name.zip" --format=zip "$name")
echo "build-windows: $root/dist/$name.zip" >&2
