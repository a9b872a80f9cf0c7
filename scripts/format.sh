#!/usr/bin/env bash
# Brings every C and C++ file of the tree to the style in .clang-format, or checks that it follows it:
#   scripts/format.sh            reformat in place
#   scripts/format.sh --check    change nothing; list the files that differ and fail if there are any
# The style is tuned for clang-format 14 (Debian's clang-format package; install-deps.sh --format);
# another version may format some lines differently. $CLANG_FORMAT picks another binary.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
for arg in "$@"; do
  case "$arg" in
    --check) check=1 ;;
    *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
  esac
done
clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" > /dev/null; then
  ./scripts/install-deps.sh --format
fi
version=$("$clang_format" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
if [ "$version" != 14 ]; then
  echo "format.sh: $clang_format is version ${version:-unknown}, the style is tuned for 14" >&2
fi

# The tracked sources only: nothing in build folders, nothing generated.
mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if [ ${#files[@]} -eq 0 ]; then
  echo "format.sh: no C or C++ files found (is this a git checkout?)" >&2
  exit 1
fi

if [ $check -eq 0 ]; then
  "$clang_format" -i --style=file "${files[@]}"
  exit 0
fi
differ=()
for f in "${files[@]}"; do
  "$clang_format" --style=file "$f" | cmp -s - "$f" || differ+=("$f")
done
if [ ${#differ[@]} -ne 0 ]; then
  printf '%s\n' "${differ[@]}"
  echo "format.sh: ${#differ[@]} of ${#files[@]} files differ from .clang-format; scripts/format.sh reformats them" >&2
  exit 1
fi
echo "format.sh: all ${#files[@]} files follow .clang-format"
