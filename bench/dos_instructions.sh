#!/usr/bin/env bash
# Instructions the DOS build's field renderer executes a frame: its own
# object (i486 code, as GLORIVAN.EXE links it) in a 32-bit Linux harness
# under callgrind, over the demo's motion. DOSBox charges about a cycle an
# instruction, division included, so this is what sets its frame rate.
#   bench/dos_instructions.sh [BUILD]   (default build; needs valgrind, g++-multilib)
# Prints the instructions of frame 1 and the average over one cycle.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
object=$build/dos/CMakeFiles/demo_dos.dir/field/field.cpp.obj
for tool in valgrind callgrind_annotate; do
  command -v "$tool" >/dev/null || { echo "dos_instructions.sh: $tool is not installed" >&2; exit 2; }
done
[ -f "$object" ] || { echo "dos_instructions.sh: no $object (cmake --build $build makes the DOS build)" >&2; exit 2; }
[ -x "$build/bench/motion_dump" ] || { echo "dos_instructions.sh: no $build/bench/motion_dump" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/dos-instructions.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/motion_dump" >"$work/motion.txt"
g++ -m32 -no-pie -O2 -std=c++20 -I"$here/.." "$here/dos_field_harness.cpp" "$object" -o "$work/harness"

count() {  # count FIRST LAST: instructions inside render_field over those frames
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/out" \
    "$work/harness" "$work/motion.txt" "$1" "$2" 2>/dev/null
  callgrind_annotate "$work/out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
}
first=$(count 1 1)
cycle=$(count 142 377)
echo "frame 1: $first instructions; cycle (frames 142-377): $((cycle / 236)) a frame"
