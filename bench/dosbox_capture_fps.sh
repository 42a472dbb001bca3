#!/usr/bin/env bash
# The DOS build's frame rate in DOSBox at a fixed cycle count as DOSBox's
# own video capture shows it, under Xvfb: nothing resident in DOS, only
# what the display showed. The demo runs for a few seconds, then Ctrl-Alt-F5
# (DOSBox's key for it) records SECONDS of its display, one picture each
# emulated refresh, so counted in DOS time; ffmpeg decodes the recording
# and capture_rate (bench/capture_rate.cpp) matches every picture to the
# host build's frames and counts the new ones. The figure to hold against
# bench/dosbox_fps.sh's.
#   bench/dosbox_capture_fps.sh GLORIVAN.EXE CAPTURE_RATE [CYCLES] [SECONDS]
# CYCLES defaults to "fixed 20000", SECONDS to 20; DOSBOX_CORE (auto or
# normal) to auto.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../dos/dosbox-conf.sh"
exe=$(realpath "$1") rate=$(realpath "$2") cycles=${3:-fixed 20000} seconds=${4:-20}
for tool in ffmpeg ffprobe xdotool; do
  command -v $tool >/dev/null || { echo "dosbox_capture_fps.sh: no $tool" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/dosbox-capture.XXXXXX")
cleanup() { kill "${dosbox:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/c" "$work/captures"
cp "$exe" "$work/c/GLORIVAN.EXE"
dosbox_xvfb "$work/display"
dosbox_conf "$cycles" "$work/c" "$work/captures" "" GLORIVAN.EXE >"$work/dosbox.conf"
dosbox -conf "$work/dosbox.conf" >/dev/null 2>&1 &
dosbox=$!
wid=$(timeout 10 xdotool search --sync --name DOSBox | head -n 1)
sleep 3
first() { find "$work/captures" -name '*.avi' | sort | head -n 1; }  # the recording
size() { if [ -n "$(first)" ]; then stat -c %s "$(first)"; else echo 0; fi; }
# A typed key is lost now and then: pressed again until the recording
# begins, and until it stops growing.
for _ in 1 2 3; do
  xdotool key --window "$wid" ctrl+alt+F5
  sleep 1
  [ "$(size)" -gt 0 ] && break
done
[ "$(size)" -gt 0 ] || { echo "dosbox_capture_fps.sh: DOSBox did not begin a recording" >&2; exit 1; }
sleep "$seconds"
stopped=
for _ in 1 2 3; do
  xdotool key --window "$wid" ctrl+alt+F5
  before=$(size)
  sleep 2
  [ "$(size)" = "$before" ] && { stopped=1; break; }
done
[ -n "$stopped" ] || { echo "dosbox_capture_fps.sh: the recording did not stop" >&2; exit 1; }
xdotool key --window "$wid" Escape
avi=$(first)
hz=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$avi" |
  awk -F/ '{ printf "%.6f", $1 / ($2 == "" ? 1 : $2) }')
printf '%s: ' "$cycles"
ffmpeg -v error -i "$avi" -f rawvideo -pix_fmt rgb24 - | "$rate" "$hz"
