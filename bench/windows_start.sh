#!/bin/sh
# How long glorivant.exe --version and --help take to start and end under
# Wine, against a trivial mingw-w64 program (int main(void) { return 0; })
# beside them: the median of RUNS starts each, taken in turn, in a Wine
# prefix of its own whose wineserver stays up between them.
#   bench/windows_start.sh [GLORIVANT.EXE] [RUNS]
set -eu
exe=${1:-build/windows/glorivant.exe}
runs=${2:-20}
work=$(mktemp -d "${TMPDIR:-/tmp}/glorivant-start.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
printf 'int main(void) { return 0; }\n' >"$work/trivial.c"
x86_64-w64-mingw32-gcc -O2 -o "$work/trivial.exe" "$work/trivial.c"
wine "$work/trivial.exe" 2>/dev/null  # makes the prefix
wineserver -p 60 || true  # kept up between the starts
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
once() {  # the milliseconds of one start: PROGRAM ARGS...
    start=$(date +%s%N)
    wine "$@" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
for _ in $(seq "$runs"); do
    echo "trivial $(once "$work/trivial.exe")"
    echo "version $(once "$exe" --version)"
    echo "help $(once "$exe" --help)"
done >"$work/times"
for what in trivial version help; do
    printf '%-8s %s ms\n' "$what" "$(awk -v w="$what" '$1 == w { print $2 }' "$work/times" | median)"
done
