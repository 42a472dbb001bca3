#!/usr/bin/env bash
# The DOS extender's memcpy and memset in a 32-bit Linux program
# (tests/dos_memory_check.cpp), renamed so that they stand beside the C
# library's.
#   dos_memory_run.sh WORKDIR
set -euo pipefail
work=$1
source=$(cd "$(dirname "$0")/.." && pwd)
command -v nasm >/dev/null || { echo "skipped: no nasm"; exit 77; }
rm -rf "$work" && mkdir -p "$work"
cat >"$work/memory.asm" <<'ASM'
%define memcpy dos_memcpy
%define memset dos_memset
global dos_memcpy
global dos_memset
%include "dos/extender/memory.asm"
section .note.GNU-stack noalloc noexec nowrite progbits
ASM
nasm -f elf32 -i "$source/" -o "$work/memory.o" "$work/memory.asm"
g++ -m32 -no-pie -O2 -std=c++20 -Wall -Wextra -Wpedantic "$source/tests/dos_memory_check.cpp" "$work/memory.o" \
  -o "$work/dos_memory_check"
exec "$work/dos_memory_check"
