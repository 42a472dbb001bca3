#!/usr/bin/env bash
# The tree in the house style (.clang-format): every C++ source and header
# of the platform, the outputs, the frontends, the tests and the benchmarks.
# The demo's own sources (driver/, frame/, text/, pcvideo/pcvideo.h and
# field/field.*) keep their hand layout.
#   format_check.sh SOURCE_DIR
set -euo pipefail
cd "$1"
command -v clang-format >/dev/null || { echo "skipped: clang-format is not installed"; exit 77; }
command -v git >/dev/null && [ -d .git ] || { echo "skipped: not a git checkout"; exit 77; }
files=$(git ls-files '*.cpp' '*.h' | grep -v -E '^(driver|frame|text)/|^pcvideo/pcvideo\.h$|^field/field\.(cpp|h)$')
bad=0
for f in $files; do
  if ! clang-format --dry-run --Werror "$f" 2>/dev/null; then
    echo "not in the house style: $f (clang-format -i $f)"
    bad=1
  fi
done
[ "$bad" = 0 ] && echo "$(echo "$files" | wc -l) files in the house style"
exit "$bad"
