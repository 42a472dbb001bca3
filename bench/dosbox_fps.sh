#!/usr/bin/env bash
# The DOS build's frame rate in DOSBox at a fixed cycle count, under Xvfb,
# counted in DOS time inside the emulator: FRAMES.COM, resident, counts
# the presentations (each begins by putting window A at position 0) and
# notes the count at every BIOS timer tick (18.2065 Hz); after SECONDS the
# script types ESC and FRAMES.COM prints the frames between the first tick
# of the loop and the last, each end exact to a frame. Nothing the host
# does (a stall of DOSBox, a late wake-up) reaches the count: DOS time
# stops with it. First REFRESH.COM times 350 of mode 101h's refreshes on
# the PIT; a rate above that is refused, and the line says how many
# refreshes a frame took.
#   bench/dosbox_fps.sh GLORIVAN.EXE [CYCLES] [SECONDS]
# CYCLES defaults to "fixed 20000" (a 486-class machine), SECONDS to 60.
# FRAMES.COM and REFRESH.COM are taken from beside the EXE (the DOS build
# makes them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../dos/dosbox-conf.sh"
exe=$(realpath "$1") cycles=${2:-fixed 20000} seconds=${3:-60}
work=$(mktemp -d "${TMPDIR:-/tmp}/dosbox-fps.XXXXXX")
cleanup() { kill "${dosbox:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/c"
cp "$exe" "$work/c/GLORIVAN.EXE"
for program in FRAMES REFRESH; do
  [ -f "$(dirname "$exe")/$program.COM" ] || { echo "dosbox_fps.sh: no $program.COM beside $exe" >&2; exit 2; }
  cp "$(dirname "$exe")/$program.COM" "$work/c/"
done
dosbox_xvfb "$work/display"
dosbox_conf "$cycles" "$work/c" "" "" 'REFRESH >HZ.TXT' FRAMES GLORIVAN.EXE 'FRAMES >FPS.TXT' >"$work/dosbox.conf"
dosbox -conf "$work/dosbox.conf" >/dev/null 2>&1 &
dosbox=$!
wid=$(timeout 10 xdotool search --sync --name DOSBox | head -n 1)
for _ in $(seq 200); do grep -q clocks "$work/c/HZ.TXT" 2>/dev/null && break; sleep 0.1; done
grep -q clocks "$work/c/HZ.TXT" 2>/dev/null || { echo "dosbox_fps.sh: REFRESH.COM gave no count" >&2; exit 1; }
sleep "$seconds"
xdotool key --window "$wid" Escape
for _ in $(seq 100); do grep -q ticks "$work/c/FPS.TXT" 2>/dev/null && break; sleep 0.1; done
grep -q ticks "$work/c/FPS.TXT" 2>/dev/null || { echo "dosbox_fps.sh: FRAMES.COM gave no count" >&2; exit 1; }
# "NNNNN retraces in CCCCCCCCCC clocks" (the PIT's, 1,193,182 Hz), then
# "FFFFF frames in TTTTT ticks".
cat "$work/c/HZ.TXT" "$work/c/FPS.TXT" | tr -d '\r' | awk -v cycles="$cycles" '
  NR == 1 { hz = $1 * 1193182 / $4 }
  NR == 2 { frames = $1; seconds = $4 / (1193182 / 65536) }
  END {
    if (frames == 0 || seconds == 0) { print "dosbox_fps.sh: no frames counted" > "/dev/stderr"; exit 1 }
    rate = frames / seconds
    if (rate > hz * 1.01) { printf "dosbox_fps.sh: %.2f frames/s is above the refresh, %.2f Hz\n", rate, hz > "/dev/stderr"; exit 1 }
    printf "%s: %d frames in %.2f s of DOS time = %.2f frames/s; %.3f refreshes a frame at %.2f Hz\n", cycles, frames, seconds, rate, hz / rate, hz
  }'
