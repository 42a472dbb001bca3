#!/usr/bin/env bash
# The DOS build's frame rate in DOSBox at a fixed cycle count, under Xvfb:
# Ctrl-F5 captures, each matched to its frame number by dos_capture_check,
# and the frames from the first capture to the last over the time between.
# The motion repeats every 236 frames, so a capture alone says its frame
# modulo 236. The captures are 3 s apart at first (any rate below 78
# frames a second is then counted right), then each twice as far from the
# first as the one before (3, 6, 12, 24 s ...): the rate so far says how
# many whole cycles of 236 lie between two of them, so few captures span
# the run. That matters: each capture stalls DOSBox (the PNG is written on
# its thread) and the emulated time lost is lost to the rate. A frame waits
# for a refresh: first REFRESH.COM (built beside the EXE) counts mode 101h's
# refreshes over 5 s of DOS time (DOSBox 0.74: 70.23 Hz), a rate above that
# is refused as a miscount, and the line says how many refreshes a frame
# took at that rate. The stalls and DOSBox's own time keeping make it read
# some 0.3 % high: measure at 80000 cycles too, where every frame is one
# refresh, and divide.
#   bench/dosbox_fps.sh GLORIVAN.EXE DOS_CAPTURE_CHECK [CYCLES] [SECONDS]
# CYCLES defaults to "fixed 20000" (a 486-class machine), SECONDS to 96.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../dos/dosbox-conf.sh"
exe=$(realpath "$1") check=$(realpath "$2") cycles=${3:-fixed 20000} seconds=${4:-96}
work=$(mktemp -d "${TMPDIR:-/tmp}/dosbox-fps.XXXXXX")
cleanup() { kill "${dosbox:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/c" "$work/captures"
cp "$exe" "$work/c/GLORIVAN.EXE"
refresh=$(dirname "$exe")/REFRESH.COM
[ -f "$refresh" ] || { echo "dosbox_fps.sh: no $refresh (the DOS build makes it)" >&2; exit 2; }
cp "$refresh" "$work/c/REFRESH.COM"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display") SDL_AUDIODRIVER=dummy
dosbox_conf "$cycles" "$work/c" "$work/captures" "" 'REFRESH >HZ.TXT' GLORIVAN.EXE >"$work/dosbox.conf"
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
for _ in $(seq 200); do grep -q ticks "$work/c/HZ.TXT" 2>/dev/null && break; sleep 0.1; done
grep -q ticks "$work/c/HZ.TXT" 2>/dev/null || { echo "dosbox_fps.sh: REFRESH.COM gave no count" >&2; exit 1; }
hz=$(awk '{ printf "%.2f", $1 * 1193182 / 65536 / $4 }' "$work/c/HZ.TXT")  # retraces over ticks of 18.2065 Hz
sleep 3
captures=() start=$(date +%s.%N) at=0
while :; do
  captures+=("$(shot)")
  [ "$at" -ge "$seconds" ] && break
  next=$((at < 3 ? 3 : 2 * at)); next=$((next > seconds ? seconds : next))
  sleep "$(awk -v s="$start" -v n="$next" -v now="$(date +%s.%N)" 'BEGIN { d = s + n - now; print (d > 0 ? d : 0) }')"
  at=$next
done
# Every frame each capture may be (a picture can match more than one). The
# first two, 3 s apart: the pair of candidates closest together. After
# that, from the frame taken for the capture before, the count nearest
# what the rate so far predicts.
frames() { "$check" "$1" | grep -o 'frame [0-9]*' | awk '{ print $2 }' | sort -un | paste -sd ' '; }
{
  for c in "${captures[@]}"; do
    echo "$(stat -c %.3Y "$c") $(frames "$c")"
  done
} | awk -v cycles="$cycles" -v hz="$hz" '
  { t[NR] = $1; n[NR] = NF - 1; for (i = 2; i <= NF; i++) f[NR, i - 1] = $i }
  END {
    if (NR < 2) { print "dosbox_fps.sh: fewer than two captures" > "/dev/stderr"; exit 1 }
    for (k = 1; k <= NR; k++)
      if (n[k] == 0) { print "dosbox_fps.sh: a capture matched no frame" > "/dev/stderr"; exit 1 }
    best = -1
    for (i = 1; i <= n[1]; i++) for (j = 1; j <= n[2]; j++) {
      d = f[2, j] - f[1, i]; while (d < 0) d += 236
      if (best < 0 || d < best) { best = d; taken = f[2, j] }
    }
    total = best
    for (k = 3; k <= NR; k++) {
      predicted = total / (t[k - 1] - t[1]) * (t[k] - t[k - 1])
      best = -1
      for (j = 1; j <= n[k]; j++) {
        d = f[k, j] - taken; while (d < 0) d += 236
        d += 236 * int((predicted - d) / 236 + 0.5)
        miss = d > predicted ? d - predicted : predicted - d
        if (best < 0 || miss < bestmiss) { best = d; bestmiss = miss; frame = f[k, j] }
      }
      total += best; taken = frame
    }
    seconds = t[NR] - t[1]
    rate = total / seconds
    if (rate > hz + 0.5) { printf "dosbox_fps.sh: %.1f frames/s is above the refresh, %.2f Hz: the captures were not matched right\n", rate, hz > "/dev/stderr"; exit 1 }
    printf "%s: %d frames in %.2f s = %.2f frames/s over %d captures; %.3f refreshes a frame at %.2f Hz\n", cycles, total, seconds, rate, NR, hz * seconds / total, hz
  }'
