#!/usr/bin/env bash
# The DOS build's field objects in a 32-bit Linux program
# (tests/dos_field_check.cpp): the demo's motion from the host's
# motion_dump, then tables of balls.
#   dos_field_run.sh DOS_BUILD MOTION_DUMP WORKDIR
set -euo pipefail
dos=$1 dump=$2 work=$3
source=$(cd "$(dirname "$0")/.." && pwd)
objects=$dos/CMakeFiles/demo_dos.dir/field
for object in field.cpp.obj field_table.cpp.obj field_walk_i486.asm.obj; do
  [ -f "$objects/$object" ] || { echo "skipped: no $objects/$object (the DOS build)"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work"
g++ -m32 -no-pie -O2 -std=c++20 -Wall -Wextra -Wpedantic -I"$source" "$source/tests/dos_field_check.cpp" \
  "$objects/field.cpp.obj" "$objects/field_table.cpp.obj" "$objects/field_walk_i486.asm.obj" -o "$work/dos_field_check"
"$dump" >"$work/motion.txt"
exec "$work/dos_field_check" <"$work/motion.txt"
