#!/usr/bin/env bash
# Instructions and divisions the DOS build's field renderer executes a
# frame: its own objects (i486 code, as GLORIVAN.EXE links them) in a 32-bit
# Linux harness under callgrind, over the demo's motion. DOSBox charges
# about a cycle an instruction, division included; a real 486 spends some
# 40 cycles on a 32-bit division.
#   bench/dos_instructions.sh [BUILD]   (default build; needs valgrind, g++-multilib)
# Prints, for render_field (the tables) and for the reference (field.cpp),
# the instructions of frame 1 and, over one cycle, the instructions and
# the divisions a frame, and the median, 90th percentile and heaviest frame.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
objects=$build/dos/CMakeFiles/demo_dos.dir/field
for tool in valgrind objdump; do
  command -v "$tool" >/dev/null || { echo "dos_instructions.sh: $tool is not installed" >&2; exit 2; }
done
for object in "$objects/field.cpp.obj" "$objects/field_table.cpp.obj" "$objects/field_walk_i486.asm.obj"; do
  [ -f "$object" ] || { echo "dos_instructions.sh: no $object (cmake --build $build makes the DOS build)" >&2; exit 2; }
done
dump=$build/support/motion_dump
[ -x "$dump" ] || { echo "dos_instructions.sh: no $dump" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/dos-instructions.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$dump" >"$work/motion.txt"
g++ -m32 -no-pie -O2 -std=c++20 -I"$here/.." "$here/dos_field_harness.cpp" \
  "$objects/field.cpp.obj" "$objects/field_table.cpp.obj" "$objects/field_walk_i486.asm.obj" -o "$work/harness"
# The addresses of the harness's division instructions.
objdump -d --no-show-raw-insn "$work/harness" | awk '$2 ~ /^i?div/ { sub(":", "", $1); print $1 }' >"$work/divisions"

count() {  # count FIRST LAST [reference]: "instructions divisions" inside the renderer over those frames
  valgrind --tool=callgrind --collect-atstart=no --dump-instr=yes --compress-pos=no --compress-strings=no \
    --callgrind-out-file="$work/out" "$work/harness" "$work/motion.txt" "$@" 2>/dev/null
  # Cost lines of a dump with --dump-instr: "0xADDRESS LINE COUNT"; the
  # line after a calls= line is the callee's inclusive cost, not counted.
  awk -v list="$work/divisions" 'BEGIN { while ((getline a < list) > 0) div[a] = 1 }
    /^calls=/ { skip = 1; next }
    /^0x/ { if (skip) { skip = 0; next }
            n = $NF; all += n; a = substr($1, 3); sub(/^0+/, "", a); if (a in div) divs += n }
    END { printf "%d %d\n", all, divs }' "$work/out"
}
spread() {  # spread FUNCTION [reference]: the cycle's frames one by one, "median p90 most frame"
  rm -rf "$work/frames" && mkdir "$work/frames"
  valgrind --tool=callgrind --collect-atstart=no --dump-after="$1" \
    --callgrind-out-file="$work/frames/out" "$work/harness" "$work/motion.txt" 142 377 "${@:2}" >/dev/null 2>&1
  # One dump a call of the renderer: out.N for frame N.
  for k in $(seq 142 377); do
    echo "$k $(awk '/^summary:/ { print $2; exit }' "$work/frames/out.$k")"
  done | sort -k2 -n | awk '{ n[NR] = $2; f[NR] = $1 } END { print n[int(NR / 2)], n[int(NR * 0.9)], n[NR], f[NR] }'
}
report() {  # report NAME FUNCTION [reference]
  read -r first _ < <(count 1 1 "${@:3}")
  read -r cycle divisions < <(count 142 377 "${@:3}")
  read -r median p90 most heaviest < <(spread "$2" "${@:3}")
  echo "$1: frame 1 $first instructions; cycle (frames 142-377): $((cycle / 236)) instructions and" \
    "$((divisions / 236)) divisions a frame; median $median, 90th percentile $p90, heaviest $most (frame $heaviest)"
}
report "render_field (tables)" "render_field()"
report "reference" "render_field_reference()" reference
