#!/bin/sh
# Writes the image's checksum into a linked DOS executable, where the start
# code finds it: the image's first two dwords, behind the 32-byte MZ header.
# Its third dword is the offset the checksum starts at (the real-mode stack
# lies before it); over the image's dwords from there to its end, a = their
# sum and b = the sum of the successive a's, both modulo 2^32.
#   seal.sh NAME.EXE
set -eu
exe=$1
header=32
bytes=$(($(wc -c <"$exe") - header))
from=$(od -An -tu4 -j $((header + 8)) -N 4 "$exe" | tr -d ' ')
if [ $((bytes % 4)) != 0 ] || [ $((from % 4)) != 0 ] || [ "$from" -lt 16 ] || [ "$from" -ge "$bytes" ]; then
    echo "seal.sh: $exe: not an image to seal ($bytes bytes, checked from $from)" >&2
    exit 1
fi
seal=$(od -An -v -tu4 -j $((header + from)) "$exe" | awk '
    { for (i = 1; i <= NF; i++) { a = (a + $i) % 4294967296; b = (b + a) % 4294967296 } }
    function le(x,   i) { for (i = 0; i < 4; i++) { printf "\\%03o", x % 256; x = int(x / 256) } }
    END { le(a); le(b) }')
printf "$seal" | dd of="$exe" bs=1 seek=$header conv=notrunc status=none
