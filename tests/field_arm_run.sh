#!/usr/bin/env bash
# The field's renderers built for aarch64 and run under qemu-user
# (tests/field_arm_check.cpp): the demo's motion from the host's
# motion_dump, then random tables.
#   field_arm_run.sh MOTION_DUMP WORKDIR
set -euo pipefail
dump=$1 work=$2
source=$(cd "$(dirname "$0")/.." && pwd)
skip() { echo "skipped: $*"; exit 77; }
# clang with Debian's aarch64 libraries and binutils (g++-aarch64-linux-gnu
# cannot be installed beside g++-multilib, which the DOS build needs).
command -v clang++ >/dev/null || skip "clang++ is not installed (clang)"
[ -f /usr/aarch64-linux-gnu/lib/crt1.o ] && [ -d /usr/aarch64-linux-gnu/include/c++ ] ||
  skip "the aarch64 libraries are not installed (libc6-dev-arm64-cross, libstdc++-12-dev-arm64-cross)"
command -v aarch64-linux-gnu-ld >/dev/null || skip "aarch64-linux-gnu-ld is not installed (binutils-aarch64-linux-gnu)"
command -v qemu-aarch64 >/dev/null || skip "qemu-aarch64 is not installed (qemu-user)"
compiler="clang++ --target=aarch64-linux-gnu"
rm -rf "$work" && mkdir -p "$work"
# The reference under its host name, as the host build has it.
$compiler -std=c++20 -O2 -Wall -Wextra -Wpedantic -static -I"$source" \
  -Drender_field=render_field_reference -Dfield_terms=reference_field_terms \
  -c "$source/field/field.cpp" -o "$work/field_reference.o"
$compiler -std=c++20 -O2 -Wall -Wextra -Wpedantic -static -I"$source" \
  "$source/field/field_fast.cpp" "$source/field/field_choice.cpp" "$source/field/field_table.cpp" "$source/tests/field_arm_check.cpp" "$work/field_reference.o" \
  -o "$work/field_arm_check"
"$dump" >"$work/motion.txt"
exec qemu-aarch64 "$work/field_arm_check" <"$work/motion.txt"
