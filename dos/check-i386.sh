#!/bin/sh
# Refuses objects with an instruction a 386 lacks, for the DOS build runs on
# one: the 486's (bswap, xadd, cmpxchg, invd, wbinvd, invlpg), the
# Pentium's and later ones (cpuid, rdtsc, rdmsr, wrmsr, cmpxchg8b, cmov, the
# long NOPs 0F 1F, endbr32, sysenter, MMX and SSE; DOSBox's cores fault on
# some of them too), and any x87 instruction (a 386 need not have a 387, and
# the demo computes in integers). The 16-bit start code (.text16) is the
# assembler's to check: it is written under "cpu 8086", then "cpu 386".
# Fails, too, when the objects cannot be read.
#   check-i386.sh OBJECT...
set -eu
listing=$(objdump -d --no-show-raw-insn "$@") || { echo "check-i386.sh: objdump could not read the objects" >&2; exit 1; }
bad=$(printf '%s\n' "$listing" | awk '
    / file format / { object = $1 }
    /^Disassembly of section / { skip = ($4 == ".text16:"); next }
    skip || !/^ *[0-9a-f]+:\t/ { next }
    {
        split($0, field, "\t")
        split(field[2], word, " ")
        op = word[1]
        if (op ~ /^(rep|repz|repnz|lock|data16|addr16|cs|ds|es|ss|fs|gs)$/)
            op = word[2]
        if (op ~ /^(bswap|xadd|cmpxchg|cmpxchg8b|invd|wbinvd|invlpg|cpuid|rdtsc|rdtscp|rdpmc|rdmsr|wrmsr|rsm|sysenter|sysexit|endbr32|endbr64|nopw|nopl|emms|pause|lfence|sfence|mfence|clflush)$/ ||
            op ~ /^(cmov|f|prefetch)/ || field[2] ~ /%[xy]?mm/)
            print object " " $0
    }' | head -n 5) || true
if [ -n "$bad" ]; then
    echo "instructions a 386 does not have:" >&2
    echo "$bad" >&2
    exit 1
fi
