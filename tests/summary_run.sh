#!/usr/bin/env bash
# Configure's summary names each part a build leaves out, why, and the
# command that mends it: a configuration with the optional builds off, one
# with them on but the set-up's parts missing (the Windows libraries'
# sources, the FreeDOS floppy, the npm packages).
#   summary_run.sh CMAKE SOURCE-DIR WORKDIR
set -euo pipefail
cmake=$1 source=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
summary() {  # summary NAME CMAKE-ARGUMENT...: the summary's lines into NAME.txt
  local name=$1
  shift
  "$cmake" -S "$source" -B "$work/$name" -DGLORIVANT_BENCH=OFF "$@" >"$work/$name.log" 2>&1 ||
    fail "configure $name: $(tail -n 20 "$work/$name.log")"
  sed -n '/What this build makes:/,/^$/p' "$work/$name.log" >"$work/$name.txt"
  [ -s "$work/$name.txt" ] || fail "configure $name printed no summary"
}
expect() {  # expect NAME LINE: NAME's summary holds LINE whole
  grep -qxF "  $2" "$work/$1.txt" || fail "$1's summary lacks '$2':
$(cat "$work/$1.txt")"
}

summary off -DGLORIVANT_DOS_BUILD=OFF -DGLORIVANT_WINDOWS_BUILD=OFF -DGLORIVANT_WEB_BUILD=OFF -DGLORIVANT_X11=OFF \
  -DGLORIVANT_UEFI_BUILD=OFF -DNODE_PROGRAM=NODE_PROGRAM-NOTFOUND
expect off "Xlib in the window (and test WindowEndings): skipped, GLORIVANT_X11 is OFF: -DGLORIVANT_X11=ON"
expect off "GLORIVAN.EXE, the DOS build: skipped, GLORIVANT_DOS_BUILD is OFF: -DGLORIVANT_DOS_BUILD=ON"
expect off "glorivant.exe, the Windows build: skipped, GLORIVANT_WINDOWS_BUILD is OFF: -DGLORIVANT_WINDOWS_BUILD=ON"
expect off "the web page: skipped, GLORIVANT_WEB_BUILD is OFF: -DGLORIVANT_WEB_BUILD=ON"
expect off "tests WebPageInChromium, WebPageInFirefox, WebPageInWebKit: skipped, no web page: see the web page above"
expect off "tests WebPictureQueue, WebPageScript: skipped, no node: apt-get install nodejs"
expect off "test WindowsUnderWine: skipped, no glorivant.exe: see the Windows build above"
expect off "BOOTX64.EFI and BOOTIA32.EFI, the UEFI build: skipped, GLORIVANT_UEFI_BUILD is OFF: -DGLORIVANT_UEFI_BUILD=ON"
expect off "test UefiOnFirmware: skipped, no UEFI programs: see the UEFI build above"

# The parts of the set-up not run: each says the command that mends it.
# (Only where this machine has the tools the part needs besides.)
command -v nasm >/dev/null && command -v x86_64-w64-mingw32-g++-posix >/dev/null || {
  echo "ok: the summary with the builds off (no nasm or mingw-w64 for the rest)"
  exit 0
}
summary setup -DGLORIVANT_WEB_BUILD=OFF -DGLORIVANT_WINDOWS_SOURCES="$work/no-sources" \
  -DGLORIVANT_FREEDOS_FLOPPY="$work/no-floppy.img"
expect setup "glorivant.exe, the Windows build: skipped, its libraries' sources are not fetched: sh windows/libraries.sh fetch $work/no-sources"
expect setup "tests DosOnFirmware, DosTimerTicks: skipped, no FreeDOS floppy at $work/no-floppy.img: -DGLORIVANT_FREEDOS_FLOPPY=FILE, a FreeDOS 1.44 MB boot floppy"
if [ ! -d "$source/dos/test/node_modules/emulators" ] && command -v node >/dev/null; then
  expect setup "test DosInJsDos: skipped, dos/test's npm package is not installed: npm ci --prefix dos/test"
fi
grep -q "GLORIVAN.EXE, the DOS build: built" "$work/setup.txt" || fail "the DOS build is not built: $(cat "$work/setup.txt")"
echo "ok: the summary names each part left out and its mend"
