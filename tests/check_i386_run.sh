#!/usr/bin/env bash
# dos/check-i386.sh refuses each instruction a 386 lacks, in 32-bit code and
# under a prefix, and passes 386 code and the 16-bit start code's section.
#   check_i386_run.sh WORKDIR
set -euo pipefail
check=$(cd "$(dirname "$0")/../dos" && pwd)/check-i386.sh
work=$1
rm -rf "$work" && mkdir -p "$work" && cd "$work"
command -v as >/dev/null || { echo "skipped: no GNU as"; exit 77; }

object() {  # object NAME SECTION INSTRUCTION: NAME.o
  printf '.section %s,"ax"\n%s\n' "$2" "$3" | as --32 -o "$1.o" -
}
n=0
while IFS= read -r instruction; do
  n=$((n + 1))
  object "bad$n" .text "$instruction"
  if sh "$check" "bad$n.o" 2>"bad$n.err"; then
    echo "FAIL: check-i386.sh passed '$instruction'" >&2
    exit 1
  fi
  grep -q "instructions a 386 does not have" "bad$n.err" || { echo "FAIL: '$instruction': $(cat "bad$n.err")" >&2; exit 1; }
done <<'EOF_CASES'
bswap %eax
xadd %eax, (%ecx)
lock cmpxchg %ecx, (%edx)
cmpxchg8b (%esi)
invlpg (%eax)
wbinvd
cpuid
rdtsc
cmovne %eax, %ecx
nopw 0x0(%eax,%eax,1)
nopl 0x0(%eax)
endbr32
fld1
fistpl (%esp)
movd %eax, %mm0
paddd %xmm1, %xmm0
EOF_CASES

object good .text $'add %eax, %ecx\nrep movsl\nimul $10, %ebx, %edx\nbsf %eax, %edx\nshld $4, %eax, %edx\nmovzbl (%esi), %eax\nud2'
sh "$check" good.o || { echo "FAIL: check-i386.sh refused 386 code" >&2; exit 1; }
# 16-bit code read as 32-bit looks like anything; its section is skipped.
object start .text16 $'.code16\ncpuid\nbswap %eax'
sh "$check" start.o || { echo "FAIL: check-i386.sh read the 16-bit section" >&2; exit 1; }
if sh "$check" missing.o 2>/dev/null; then echo "FAIL: check-i386.sh passed an object it could not read" >&2; exit 1; fi
echo "check-i386.sh: $n instructions refused, 386 code and the 16-bit section passed, an unreadable object refused"
