#!/bin/sh
# A delay-import library for one of Windows' own DLLs, from mingw-w64's
# import library of it: the same functions, but the DLL is loaded when one
# of them is first called, not when the program starts.
#   delay-import.sh NM DLLTOOL IMPORT_LIBRARY DLL OUTPUT
set -eu
nm=$1 dlltool=$2 library=$3 dll=$4 output=$5
def=$output.def
{
  echo "LIBRARY $dll.dll"
  echo "EXPORTS"
  "$nm" "$library" 2>/dev/null | sed -n 's/^[0-9a-f]* I __imp_//p' | sort -u
} >"$def"
[ "$(wc -l <"$def")" -gt 2 ] || { echo "delay-import.sh: no functions in $library" >&2; exit 1; }
"$dlltool" --input-def "$def" --output-delaylib "$output"
