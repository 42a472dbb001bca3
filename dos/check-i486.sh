#!/bin/sh
# Refuses objects with instructions a 486 (and DOSBox's cores) lacks: CMOV,
# the long NOPs (0F 1F) and endbr32. Fails, too, when they cannot be read.
set -eu
listing=$(objdump -d "$@") || { echo "check-i486.sh: objdump could not read the objects" >&2; exit 1; }
bad=$(printf '%s\n' "$listing" | grep -E '\bcmov|\bnop[wl]\b|endbr32|\bnopw\b' | head -n 5) || true
if [ -n "$bad" ]; then
    echo "instructions a 486 does not have:" >&2
    echo "$bad" >&2
    exit 1
fi
