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

frames() {  # frames FUNCTION [reference]: "FRAME INSTRUCTIONS DIVISIONS" for frames 1 .. 377, one run
  rm -rf "$work/frames" && mkdir "$work/frames"
  valgrind --tool=callgrind --collect-atstart=no --dump-instr=yes --compress-pos=no --compress-strings=no \
    --dump-after="$1" --callgrind-out-file="$work/frames/out" "$work/harness" "$work/motion.txt" 1 377 "${@:2}" \
    >/dev/null 2>&1
  # One dump a call of the renderer, out.N for frame N. Cost lines of a dump
  # with --dump-instr: "0xADDRESS LINE COUNT"; the line after a calls= line
  # is the callee's inclusive cost, not counted.
  for k in $(seq 377); do
    awk -v k="$k" -v list="$work/divisions" 'BEGIN { while ((getline a < list) > 0) div[a] = 1 }
      /^calls=/ { skip = 1; next }
      /^0x/ { if (skip) { skip = 0; next }
              n = $NF; all += n; a = substr($1, 3); sub(/^0+/, "", a); if (a in div) divs += n }
      END { printf "%d %d %d\n", k, all, divs }' "$work/frames/out.$k"
  done
}
report() {  # report NAME FUNCTION [reference]
  frames "${@:2}" >"$work/counts"
  awk -v name="$1" 'NR == 1 { first = $2 } NR >= 142 { all += $2; divs += $3 }
    END { printf "%s: frame 1 %d instructions; cycle (frames 142-377): %d instructions and %d divisions a frame",
          name, first, all / 236, divs / 236 }' "$work/counts"
  awk 'NR >= 142' "$work/counts" | sort -k2 -n |
    awk '{ n[NR] = $2; f[NR] = $1 } END { printf "; median %d, 90th percentile %d, heaviest %d (frame %d)\n",
          n[int(NR / 2)], n[int(NR * 0.9)], n[NR], f[NR] }'
}
report "render_field (tables)" "render_field()"
report "reference" "render_field_reference()" reference
