#!/usr/bin/env bash
# Watch the DOS build in DOSBox:
#   dos/run-dosbox.sh [--fullscreen | --small] [FOLDER WITH GLORIVAN.EXE] [CYCLES]
# Mounts the folder as C:, runs the demo (ESC ends it) and leaves DOSBox with
# it. The demo's exit status becomes this script's: 0 after ESC, 1 when DOS
# has too little free memory, 3 without a 386 or in virtual 8086 mode
# without VCPI, 255 after a CPU exception. Status 2: the demo did not
# run to its end (no folder, no EXE, no DOSBox, or DOSBox closed first).
# The window is twice the demo's size; --fullscreen takes the desktop
# (Alt-Enter gives the window back), --small is DOSBox's own 640x480.
# CYCLES is DOSBox's cpu setting: "max" (default), or e.g. "fixed 20000" for
# a 486-class machine.
set -euo pipefail
. "$(dirname "$0")/dosbox-conf.sh"
say() { echo "run-dosbox.sh: $*" >&2; }
display=2x
case ${1:-} in
  --fullscreen) display=fullscreen; shift ;;
  --small) display=; shift ;;
  -h|--help) sed -n '2,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
folder=${1:-build/dos}
cycles=${2:-max}
[ -d "$folder" ] || { say "no folder $folder (cmake --build build makes build/dos/GLORIVAN.EXE)"; exit 2; }
dir=$(cd "$folder" && pwd)
[ -f "$dir/GLORIVAN.EXE" ] || { say "no GLORIVAN.EXE in $dir (cmake --build build makes build/dos/GLORIVAN.EXE)"; exit 2; }
command -v dosbox >/dev/null || { say "DOSBox is not installed (apt-get install dosbox)"; exit 2; }

# The batch file and the status it leaves live in a folder of their own,
# mounted as D:, so that nothing is written beside the EXE.
work=$(mktemp -d "${TMPDIR:-/tmp}/glorivant-dosbox.XXXXXX")
trap 'rm -rf "$work"' EXIT
{
  echo '@ECHO OFF'
  echo 'GLORIVAN.EXE'
  dosbox_status_lines 'D:\RC.TXT'
} | sed 's/$/\r/' >"$work/RUN.BAT"
dosbox_conf "$cycles" "$dir" "" "$display" "mount d \"$work\"" 'call D:\RUN.BAT' exit >"$work/dosbox.conf"
dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1 || true
if [ ! -s "$work/RC.TXT" ]; then
  say "DOSBox ended before the demo did; DOSBox said:"
  tail -n 5 "$work/dosbox.log" >&2
  exit 2
fi
status=$(tr -d '\r\n ' <"$work/RC.TXT")
exit "${status#RC=}"
