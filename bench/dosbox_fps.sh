#!/usr/bin/env bash
# The DOS build's frame rate in DOSBox at a fixed cycle count, under Xvfb:
# a Ctrl-F5 capture every 3 s for some seconds, each matched to its frame
# number by dos_capture_check; the frames from each capture to the next,
# summed, over the time from the first to the last. The motion repeats
# every 236 frames, so a capture alone says its frame modulo 236: 3 s
# apart, any rate below 78 frames a second is counted right. A frame waits
# for a refresh: first REFRESH.COM (built beside the EXE) counts mode 101h's
# refreshes over 5 s (DOSBox 0.74: 70 Hz), and a rate above that is refused
# as a miscount. Each capture stalls DOSBox for about a refresh (the PNG is
# written on its thread), so the rate read is below the true one by about
# one frame per capture; the line says how many refreshes a frame took
# with that taken off.
#   bench/dosbox_fps.sh GLORIVAN.EXE DOS_CAPTURE_CHECK [CYCLES] [SECONDS]
# CYCLES defaults to "fixed 20000" (a 486-class machine), SECONDS to 30.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../dos/dosbox-conf.sh"
exe=$(realpath "$1") check=$(realpath "$2") cycles=${3:-fixed 20000} seconds=${4:-30}
interval=3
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
captures=()
for _ in $(seq 0 "$interval" "$seconds"); do
  captures+=("$(shot)")
  sleep "$interval"
done
# Every frame each capture may be; between two captures, the pair of
# candidates closest together is the answer.
frames() { "$check" "$1" | grep -o 'frame [0-9]*' | awk '{ print $2 }' | sort -un | paste -sd ' '; }
{
  for c in "${captures[@]}"; do
    echo "$(stat -c %.3Y "$c") $(frames "$c")"
  done
} | awk -v cycles="$cycles" -v hz="$hz" '
  { t[NR] = $1; n[NR] = NF - 1; for (i = 2; i <= NF; i++) f[NR, i - 1] = $i }
  END {
    total = 0
    for (k = 2; k <= NR; k++) {
      if (n[k - 1] == 0 || n[k] == 0) { print "dosbox_fps.sh: a capture matched no frame" > "/dev/stderr"; exit 1 }
      best = -1
      for (i = 1; i <= n[k - 1]; i++) for (j = 1; j <= n[k]; j++) {
        d = f[k, j] - f[k - 1, i]; while (d < 0) d += 236
        if (best < 0 || d < best) best = d
      }
      total += best
    }
    seconds = t[NR] - t[1]
    rate = total / seconds
    if (rate > hz + 0.5) { printf "dosbox_fps.sh: %.1f frames/s is above the refresh, %.2f Hz: the captures were not matched right\n", rate, hz > "/dev/stderr"; exit 1 }
    # One refresh lost to each capture but the last.
    refreshes = (hz * seconds - (NR - 1)) / total
    printf "%s: %d frames in %.2f s = %.1f frames/s (the display refreshes at %.2f Hz); %.2f refreshes a frame, a capture'"'"'s stall taken off\n", cycles, total, seconds, rate, hz, refreshes
  }'
