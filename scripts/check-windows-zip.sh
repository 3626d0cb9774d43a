#!/usr/bin/env bash
# Checks the Windows zip as a user meets it: unpacks
# dist/crosswalk-VERSION-windows-x64.zip into a temporary folder, runs the
# sample's run.bat through Wine's cmd under code page 932 and under 1252, and
# compares the report with the Linux one (samples/demo/expected_results.txt):
# Shift_JIS with CR LF under 932, UTF-8 with a byte-order mark and CR LF and
# one note on standard error under 1252. Then checks the pictures' font in
# fonts\ beside the programs, with its licence, and runs the sample's
# crosswalk-inspect.exe, which must find it there (no warning) and draw every
# photograph. Run after scripts/build-windows.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-windows}"
version="$(sed -n 's/^project(crosswalk VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
zip="$root/dist/crosswalk-$version-windows-x64.zip"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && cmake -E tar xf "$zip")
sample="$scratch/crosswalk-$version-windows-x64/sample"
expected="$scratch/expected.txt"
sort "$root/samples/demo/expected_results.txt" >"$expected"
for code_page in 932 1252; do
  rm -f "$sample/output/results.txt"
  (cd "$sample/run" && CROSSWALK_WINE_CODEPAGE="$code_page" \
    "$root/cmake/wine-run.sh" --default-prefix "$build/wineprefix" cmd /c run.bat \
    </dev/null >"$scratch/console.txt" 2>&1) || { cat "$scratch/console.txt"; exit 1; }
  report="$sample/output/results.txt"
  lines="$(wc -l <"$expected")"
  if [ "$(grep -c $'\r$' "$report")" != "$lines" ]; then
    echo "check-windows-zip: $code_page: not $lines lines ending in CR LF" >&2
    exit 1
  fi
  if [ "$code_page" = 932 ]; then
    text="$(iconv -f CP932 -t UTF-8 "$report")"
    notes=0
  else
    if [ "$(head -c 3 "$report" | od -An -tx1 | tr -d ' ')" != efbbbf ]; then
      echo "check-windows-zip: 1252: the report has no byte-order mark" >&2
      exit 1
    fi
    text="$(tail -c +4 "$report")"
    notes=1
  fi
  if ! diff <(printf '%s\n' "$text" | sed 's/\r$//' | sort) "$expected" >&2; then
    echo "check-windows-zip: $code_page: the report differs from the Linux one" >&2
    exit 1
  fi
  if [ "$(grep -ac '^note: ' "$scratch/console.txt" || true)" != "$notes" ]; then
    echo "check-windows-zip: $code_page: expected $notes note(s) on the console:" >&2
    cat "$scratch/console.txt" >&2
    exit 1
  fi
  echo "check-windows-zip: code page $code_page: the sample's report is the Linux one"
done

top="$scratch/crosswalk-$version-windows-x64"
for f in fonts/ipaexg.ttf fonts/IPA_Font_License.txt; do
  if [ ! -s "$top/$f" ]; then
    echo "check-windows-zip: the zip has no $f" >&2
    exit 1
  fi
done
if ! grep -q 'IPA Font License Agreement v1.0' "$top/fonts/IPA_Font_License.txt"; then
  echo "check-windows-zip: fonts/IPA_Font_License.txt does not hold the IPA Font License" >&2
  exit 1
fi
(cd "$sample/run" && CROSSWALK_WINE_CODEPAGE=932 \
  "$root/cmake/wine-run.sh" --default-prefix "$build/wineprefix" ../../crosswalk-inspect.exe \
  </dev/null >"$scratch/inspect.txt" 2>"$scratch/inspect-err.txt") || {
  cat "$scratch/inspect.txt" "$scratch/inspect-err.txt" >&2
  exit 1
}
if grep -a 'warning' "$scratch/inspect-err.txt" >&2; then
  echo "check-windows-zip: crosswalk-inspect.exe warned (above)" >&2
  exit 1
fi
photos="$(find "$sample/input/crosswalk" -iname '*.jpg' | wc -l)"
pictures="$(find "$sample/output/inspect" -maxdepth 1 -iname '*.jpg' | wc -l)"
if [ "$pictures" != "$photos" ]; then
  echo "check-windows-zip: crosswalk-inspect.exe drew $pictures pictures of $photos photographs" >&2
  exit 1
fi
echo "check-windows-zip: crosswalk-inspect.exe drew the $pictures pictures with the font from fonts\\"
