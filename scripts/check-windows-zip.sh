#!/usr/bin/env bash
# Checks the Windows zip as a user meets it: unpacks
# dist/crosswalk-VERSION-windows-x64.zip into a temporary folder, runs the
# sample's run.bat through Wine's cmd under code page 932 and under 1252, and
# compares the report with the Linux one (samples/demo/expected_results.txt):
# Shift_JIS with CR LF under 932, UTF-8 with a byte-order mark and CR LF and
# one note on standard error under 1252. Then runs the sample's survey.bat
# (without opening a browser) and checks the survey page and its files and
# that crosswalk-inspect.exe found the pictures' font in fonts\ beside it (no
# warning), checks the font's licence, looks for both programs' version
# resources, and checks on a pseudo-terminal that a program alone on its
# console waits for Enter and one started by cmd does not. Run after
# scripts/build-windows.sh.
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

# A failed run from run.bat and survey.bat: the report's state said in the
# user's language (Japanese under 932, English under 1252), never "Report:"
# as if a new one were there. A byte-order mark in the configuration ends
# the run before measuring: the report is the previous one.
cp "$sample/input/config.json" "$scratch/config.json"
printf '\xEF\xBB\xBF{}' >"$sample/input/config.json"
for code_page in 932 1252; do
  if [ "$code_page" = 932 ]; then want="報告は更新されていません"; report_line="報告: "; else
    want="The report was not updated"; report_line="Report: "; fi
  for bat in run.bat survey.bat; do
    status=0
    (cd "$sample/run" && CROSSWALK_NO_BROWSER=1 CROSSWALK_WINE_CODEPAGE="$code_page" \
      "$root/cmake/wine-run.sh" --default-prefix "$build/wineprefix" cmd /c "$bat" \
      </dev/null >"$scratch/console.txt" 2>&1) || status=$?
    text="$(iconv -f "CP$code_page" -t UTF-8 "$scratch/console.txt")"
    if [ "$status" = 0 ] || ! grep -qF "$want" <<<"$text" || grep -q "^$report_line" <<<"$text"; then
      echo "check-windows-zip: $code_page: a failed $bat did not say the report was not updated:" >&2
      printf '%s\n' "$text" >&2
      exit 1
    fi
  done
done
cp "$scratch/config.json" "$sample/input/config.json"
echo "check-windows-zip: a failed run.bat or survey.bat says the report was not updated"

# survey.bat: the report, then the pictures and the page.
rm -rf "$sample/output/results.txt" "$sample/output/inspect"
(cd "$sample/run" && CROSSWALK_NO_BROWSER=1 CROSSWALK_WINE_CODEPAGE=932 \
  "$root/cmake/wine-run.sh" --default-prefix "$build/wineprefix" cmd /c survey.bat \
  </dev/null >"$scratch/console.txt" 2>&1) || { cat "$scratch/console.txt"; exit 1; }
if ! diff <(iconv -f CP932 -t UTF-8 "$sample/output/results.txt" | sed 's/\r$//' | sort) "$expected" >&2; then
  echo "check-windows-zip: survey.bat: the report differs from the Linux one" >&2
  exit 1
fi
for file in index.html survey.csv survey.geojson; do
  if [ ! -s "$sample/output/inspect/$file" ]; then
    echo "check-windows-zip: survey.bat wrote no output/inspect/$file" >&2
    cat "$scratch/console.txt" >&2
    exit 1
  fi
done
pictures="$(find "$sample/output/inspect" -maxdepth 1 -name '*.jpg' | wc -l)"
if [ "$pictures" != "$lines" ]; then
  echo "check-windows-zip: survey.bat drew $pictures pictures for $lines photographs" >&2
  exit 1
fi
if grep -a -e 'warning' -e '警告' "$scratch/console.txt" >&2; then
  echo "check-windows-zip: survey.bat warned (above)" >&2
  exit 1
fi
echo "check-windows-zip: survey.bat: the report, $pictures pictures and the survey page, no warning"

# The pictures' font and its licence.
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
echo "check-windows-zip: fonts\\ holds the font and its licence"

# The version resources.
for exe in crosswalk crosswalk-inspect; do
  info="$(strings -el "$scratch/crosswalk-$version-windows-x64/$exe.exe")"
  for want in ProductName FileDescription "$version" "$exe.exe"; do
    if ! grep -qxF "$want" <<<"$info"; then
      echo "check-windows-zip: $exe.exe: no \"$want\" in its version resource" >&2
      exit 1
    fi
  done
done
echo "check-windows-zip: both programs carry a version resource"

# The pause of a double-clicked program, on a pseudo-terminal (script):
# alone on its console it asks for Enter and waits (still running after 5
# s, in Japanese under a Japanese locale); started by cmd it ends at once.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine64 || command -v wine)"
cache="${CROSSWALK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/crosswalk-windows}"
bin="$scratch/crosswalk-$version-windows-x64"
on_tty() {
  status=0
  sleep 10 | WINEDEBUG=-all WINEPREFIX="$build/wineprefix" LANG=ja_JP.UTF-8 LOCPATH="$cache/locale" \
    timeout 5 script -qec "$1" /dev/null >"$scratch/tty.txt" 2>&1 || status=$?
}
on_tty "cd '$bin' && '$wine' crosswalk.exe --version"
if [ "$status" != 124 ] || ! grep -aq 'Enter キーを押すと閉じます' "$scratch/tty.txt"; then
  echo "check-windows-zip: a program alone on its console did not wait for Enter (status $status):" >&2
  cat -v "$scratch/tty.txt" >&2
  exit 1
fi
on_tty "cd '$bin' && '$wine' cmd /c crosswalk.exe --version"
if [ "$status" != 0 ] || grep -aq 'Enter' "$scratch/tty.txt"; then
  echo "check-windows-zip: a program started by cmd waited for Enter (status $status):" >&2
  cat -v "$scratch/tty.txt" >&2
  exit 1
fi
echo "check-windows-zip: alone on its console a program waits for Enter; started by cmd it does not"

# A double-clicked crosswalk.exe that has measured and waits for Enter holds
# no lock: a second run in the same survey meanwhile measures as usual.
: >"$scratch/waiting.txt"
(sleep 30 | WINEDEBUG=-all WINEPREFIX="$build/wineprefix" LANG=ja_JP.UTF-8 LOCPATH="$cache/locale" \
  timeout 25 script -qec "cd '$sample/run' && '$wine' '$bin/crosswalk.exe'" /dev/null \
  >"$scratch/waiting.txt" 2>&1 || true) &
waiting=$!
for _ in $(seq 40); do
  grep -aq 'Enter キーを押すと閉じます' "$scratch/waiting.txt" && break
  sleep 0.5
done
if ! grep -aq 'Enter キーを押すと閉じます' "$scratch/waiting.txt"; then
  echo "check-windows-zip: a double-clicked crosswalk.exe did not come to wait for Enter:" >&2
  cat -v "$scratch/waiting.txt" >&2
  exit 1
fi
status=0
(cd "$sample/run" && CROSSWALK_WINE_CODEPAGE=932 \
  "$root/cmake/wine-run.sh" --default-prefix "$build/wineprefix" "$bin/crosswalk.exe" \
  </dev/null >"$scratch/console.txt" 2>&1) || status=$?
wait "$waiting" || true
if [ "$status" != 0 ]; then
  echo "check-windows-zip: a run beside a window waiting for Enter failed (status $status):" >&2
  iconv -f CP932 -t UTF-8 "$scratch/console.txt" >&2
  exit 1
fi
echo "check-windows-zip: a window waiting for Enter keeps no other run off the report"
