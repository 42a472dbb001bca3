#!/usr/bin/env bash
# The DOS build's frame rate in DOSBox at a fixed cycle count, under Xvfb:
# two Ctrl-F5 captures some seconds apart, each matched to its frame number
# by dos_capture_check; frames between them over the time between them.
#   bench/dosbox_fps.sh GLORIVAN.EXE DOS_CAPTURE_CHECK [CYCLES] [SECONDS]
# CYCLES defaults to "fixed 20000" (a 486-class machine), SECONDS to 10.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../dos/dosbox-conf.sh"
exe=$(realpath "$1") check=$(realpath "$2") cycles=${3:-fixed 20000} seconds=${4:-10}
work=$(mktemp -d "${TMPDIR:-/tmp}/dosbox-fps.XXXXXX")
cleanup() { kill "${dosbox:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/c" "$work/captures"
cp "$exe" "$work/c/GLORIVAN.EXE"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display") SDL_AUDIODRIVER=dummy
dosbox_conf "$cycles" "$work/c" "$work/captures" "" GLORIVAN.EXE >"$work/dosbox.conf"
dosbox -conf "$work/dosbox.conf" >/dev/null 2>&1 &
dosbox=$!
wid=$(timeout 10 xdotool search --sync --name DOSBox | head -n 1)
shot() {  # the path of a new capture
  local n
  n=$(ls "$work/captures" | wc -l)
  xdotool key --window "$wid" ctrl+F5 2>/dev/null
  for _ in $(seq 100); do [ "$(ls "$work/captures" | wc -l)" -gt "$n" ] && break; sleep 0.05; done
  ls -t "$work"/captures/*.png | head -n 1
}
sleep 3
a=$(shot)
sleep "$seconds"
b=$(shot)
sleep 1
# Every frame each capture may be; the pair closest together is the answer
# (the motion repeats every 236 frames).
frames() { "$check" "$1" | grep -o 'frame [0-9]*' | awk '{ print $2 }' | sort -un; }
fa=$(frames "$a") fb=$(frames "$b")
ta=$(stat -c %.3Y "$a") tb=$(stat -c %.3Y "$b")
awk -v fa="$fa" -v fb="$fb" -v ta="$ta" -v tb="$tb" -v cycles="$cycles" 'BEGIN {
  na = split(fa, A, "\n"); nb = split(fb, B, "\n"); best = -1
  for (i = 1; i <= na; i++) for (j = 1; j <= nb; j++) {
    d = B[j] - A[i]; while (d < 0) d += 236
    if (best < 0 || d < best) best = d
  }
  printf "%s: %d frames in %.2f s = %.1f frames/s\n", cycles, best, tb - ta, best / (tb - ta)
}'
