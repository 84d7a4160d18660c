#!/usr/bin/env bash
# Fails when a C or C++ source differs from the house format (.clang-format at the root) and names
# each such file; with --fix, formats them in place instead.
#
#   scripts/check-format.sh [--fix] [ROOT]     (ROOT: the source tree, default this script's tree)
#
# The files are the ones git tracks below ROOT (every *.c, *.cpp and *.h below it where ROOT is
# no git checkout), less the checks' own examples: the format check's badly formatted file and the
# layering check's tree, whose include lines stand where its test expects them.
set -euo pipefail

fix=false
root=
for arg in "$@"; do
  case "$arg" in
    -h | --help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --version) echo "check-format.sh 1"; exit 0 ;;
    --fix) fix=true ;;
    -*) echo "check-format.sh: unknown option $arg" >&2; exit 2 ;;
    *)
      [ -z "$root" ] || { echo "check-format.sh: one ROOT only" >&2; exit 2; }
      root=$arg
      ;;
  esac
done
root=${root:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

formatter=${CLANG_FORMAT:-clang-format}
command -v "$formatter" > /dev/null || {
  echo "format: $formatter not found (scripts/install-deps.sh test installs it)" >&2
  exit 1
}

if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h')
else
  mapfile -t files < <(find . -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) \
    -not -path './build*' | sed 's|^\./||' | sort)
fi
kept=()
for f in "${files[@]}"; do
  case "$f" in tests/format/fixture/* | tests/layering/fixture/*) continue ;; esac
  [ -f "$f" ] && kept+=("$f")
done
[ ${#kept[@]} -gt 0 ] || { echo "format: no sources below $root" >&2; exit 1; }

if $fix; then
  printf '%s\0' "${kept[@]}" | xargs -0 -n 50 "$formatter" -i --style=file
  exit 0
fi

# One line per file that differs, from as many formatters as there are processors.
differ=$(printf '%s\0' "${kept[@]}" |
  xargs -0 -n 20 -P "$(nproc)" sh -c '
    formatter=$1; shift
    for f in "$@"; do
      "$formatter" --style=file "$f" | cmp -s - "$f" || echo "$f"
    done' sh "$formatter" | sort)
if [ -n "$differ" ]; then
  echo "$differ" | sed 's/^/format: differs from .clang-format: /'
  echo "format: $(echo "$differ" | wc -l) of ${#kept[@]} files; scripts/check-format.sh --fix (or the build's format target) formats them"
  exit 1
fi
echo "format: ${#kept[@]} files as .clang-format has them"
