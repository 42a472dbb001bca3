# common.sh -- what every Windows test under Wine shares, sourced by the
# scripts beside it, each run by CTest as GROUP.sh GLORIVANT.EXE GLORIVANT
# RECORDING_CHECK WORKDIR: the programs, skipped (77) with the real cause
# when a tool or the Windows build is missing; a Wine prefix of the test's
# own in WORKDIR, with HOME and the XDG folders inside it and Wine's menu
# builder off, so that nothing is written outside WORKDIR; fail; win, the
# console program run in WORKDIR/out; and, for a group that asks for it
# (display=1 before sourcing), an X server of its own.
set -euo pipefail
exe=$1 linux=$2 check=$3 work=$4
for tool in wine cmp x86_64-w64-mingw32-gcc x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
if [ -z "$exe" ] || [ ! -f "$exe" ]; then
  if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    echo "skipped: no Windows build: mingw-w64 is not installed (Debian: g++-mingw-w64-x86-64-posix)"
  else
    echo "skipped: no Windows build: the Windows libraries' sources are not fetched" \
      "(sh windows/libraries.sh fetch .cache/windows-sources), or GLORIVANT_WINDOWS_BUILD is OFF"
  fi
  exit 77
fi
exe=$(readlink -f "$exe") linux=$(readlink -f "$linux") check=$(readlink -f "$check")
exew=$(dirname "$exe")/glorivantw.exe
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rm -rf "$work" && mkdir -p "$work/out" "$work/home" "$work/tmp" && cd "$work/out"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Wine's own files stay in the test's folder: its prefix; its server's
# folder (in TMPDIR); the home it links the Windows user's Desktop,
# Pictures and the rest to; the XDG folders its
# menu builder would write .desktop files, menus and icons into (and the
# builder itself off); a crash ends the program rather than wait in the
# debugger.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache XDG_STATE_HOME=$work/home/.local/state TMPDIR=$work/tmp
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d"
unset WAYLAND_DISPLAY XDG_RUNTIME_DIR

# An X server for groups that show a window (Wine's desktop process starts
# with the prefix, so it is there from the first start).
xvfb=
if [ "${display:-0}" = 1 ]; then
  command -v Xvfb >/dev/null || { echo "skipped: Xvfb is not installed"; exit 77; }
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>../display.txt 2>../xvfb.log &
  xvfb=$!
  for _ in $(seq 100); do [ -s ../display.txt ] && break; sleep 0.1; done
  export DISPLAY=:$(cat ../display.txt)
else
  unset DISPLAY
fi
trap 'wineserver -k 2>/dev/null || true; [ -z "$xvfb" ] || kill $xvfb 2>/dev/null || true' EXIT
# The prefix made now (some seconds), not inside the first case.
wine "$exe" --version >version.txt 2>wine.log || fail "glorivant.exe --version: $(cat wine.log)"

win() { wine "$exe" "$@"; }  # names relative to this folder work as they are

# A helper of the tests' own, built for Windows: NAME.exe from tests/NAME.c.
helper() {
  x86_64-w64-mingw32-gcc -municode -O2 -o "$1.exe" "$here/$1.c" "${@:2}" || fail "$1.exe does not build"
}

# No temporary file (.NAME.XXXXXX) is left in the folder.
no_temps() { ! ls -A | grep -q '^\.' || fail "$1 left $(ls -A | grep '^\.' | tr '\n' ' ')"; }
