#!/usr/bin/env bash
# Where a frame of the DOS build goes, in DOSBox's own count: PHASES.EXE
# (bench/dos_phases.cpp) times each part of each frame of the motion's
# cycle on the PIT inside DOSBox, at a fixed cycle count, so a time is
# cycles: clocks x CYCLES / 1193.182. Prints, for clearing the frame, the
# field, the presentation's copies and bank changes, and the key poll, the
# cycle's average and heaviest frame, and how many of the 236 frames fit in
# one, two, three refreshes of 70.007 Hz.
#   DOSBOX_CORE=normal bench/dosbox_phases.sh build/dos [CYCLES]
# CYCLES defaults to 20000 (cycles=fixed); DOSBOX_CORE to auto.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../dos/dosbox-conf.sh"
dos=$1 cycles=${2:-20000}
[ -f "$dos/PHASES.EXE" ] || { echo "dosbox_phases.sh: no $dos/PHASES.EXE" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/dosbox-phases.XXXXXX")
cleanup() { kill "${dosbox:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/c"
cp "$dos/PHASES.EXE" "$work/c/"
dosbox_xvfb "$work/display"
dosbox_conf "fixed $cycles" "$work/c" "" "" 'PHASES >PHASES.TXT' 'EXIT' >"$work/dosbox.conf"
timeout 300 dosbox -conf "$work/dosbox.conf" >/dev/null 2>&1 || true
lines=$(tr -d '\r' <"$work/c/PHASES.TXT" 2>/dev/null | grep -c . || true)
[ "$lines" = 236 ] || { echo "dosbox_phases.sh: PHASES.EXE gave $lines frames of 236" >&2; exit 1; }
tr -d '\r' <"$work/c/PHASES.TXT" | awk -v c="$cycles" -v core="${DOSBOX_CORE:-auto}" '
  { work = 0
    for (i = 2; i <= 5; i++) { v = $i * c / 1193.182; sum[i] += v; if (v > most[i]) most[i] = v; work += v }
    sum[6] += work; if (work > most[6]) { most[6] = work; heaviest = $1 }
    n = int(work / (c * 1000 / 70.007)) + 1; fit[n > 3 ? 3 : n]++ }
  END {
    split("- clear field present poll frame", name, " ")
    printf "core=%s cycles=fixed %d, the cycle (frames 142-377), DOSBox cycles:\n", core, c
    for (i = 2; i <= 6; i++) printf "  %-8s average %8.0f  heaviest %8.0f\n", name[i], sum[i] / NR, most[i]
    printf "  heaviest frame: %d; refreshes a frame: 1: %d, 2: %d, 3 or more: %d\n", heaviest, fit[1], fit[2], fit[3]
  }'
