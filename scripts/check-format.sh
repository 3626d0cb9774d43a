#!/usr/bin/env bash
# Checks that every C++ file in src/, tests/, tools/, bench/ and fuzz/ is
# formatted as .clang-format says, changing nothing. Exits 0 when all are,
# else 1, naming each file clang-format would change (its complaints
# follow with --verbose). CLANG_FORMAT names another binary.
#
#   scripts/check-format.sh [--verbose]
#
# To format a file: clang-format-14 -i FILE.
set -euo pipefail

cd "$(dirname "$0")/.."
clang_format="${CLANG_FORMAT:-clang-format-14}"
verbose=0
case "${1:-}" in
  "") ;;
  --verbose) verbose=1 ;;
  *) echo "usage: scripts/check-format.sh [--verbose]" >&2; exit 2 ;;
esac

if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "check-format: $clang_format not found: run scripts/install-deps.sh" >&2
  exit 2
fi

mapfile -d '' files < <(find src tests tools bench fuzz -type f \
  \( -name '*.h' -o -name '*.cpp' -o -name '*.cc' \) -print0 | sort -z)

unformatted=()
for f in "${files[@]}"; do
  if ! complaints=$("$clang_format" --style=file --dry-run -Werror "$f" 2>&1); then
    unformatted+=("$f")
    if [ "$verbose" -eq 1 ]; then printf '%s\n' "$complaints" >&2; fi
  fi
done

if [ ${#unformatted[@]} -gt 0 ]; then
  echo "check-format: ${#unformatted[@]} of ${#files[@]} files are not formatted as .clang-format says:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  echo "check-format: format them with $clang_format -i FILE" >&2
  exit 1
fi
echo "check-format: all ${#files[@]} files are formatted"
