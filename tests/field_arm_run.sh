#!/usr/bin/env bash
# The field's renderers built for aarch64 and run under qemu-user
# (tests/field_arm_check.cpp): the demo's motion from the host's
# motion_dump, then random tables.
#   field_arm_run.sh MOTION_DUMP WORKDIR
set -euo pipefail
dump=$1 work=$2
source=$(cd "$(dirname "$0")/.." && pwd)
skip() { echo "skipped: $*"; exit 77; }
compiler=${AARCH64_CXX:-aarch64-linux-gnu-g++}
command -v "$compiler" >/dev/null || skip "$compiler is not installed (g++-aarch64-linux-gnu)"
command -v qemu-aarch64 >/dev/null || skip "qemu-aarch64 is not installed (qemu-user)"
rm -rf "$work" && mkdir -p "$work"
# The reference under its host name, as the host build has it.
"$compiler" -std=c++20 -O2 -Wall -Wextra -Wpedantic -static -I"$source" \
  -Drender_field=render_field_reference -Dfield_terms=reference_field_terms \
  -c "$source/field/field.cpp" -o "$work/field_reference.o"
"$compiler" -std=c++20 -O2 -Wall -Wextra -Wpedantic -static -I"$source" \
  "$source/field/field_fast.cpp" "$source/tests/field_arm_check.cpp" "$work/field_reference.o" \
  -o "$work/field_arm_check"
"$dump" >"$work/motion.txt"
exec qemu-aarch64 "$work/field_arm_check" <"$work/motion.txt"
