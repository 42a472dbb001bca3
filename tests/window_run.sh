#!/usr/bin/env bash
# A real window under Xvfb: start the program, let it run, grab the window,
# type ESC, and hold the grab against the headless screenshot.
#   window_run.sh GLORIVANT WORKDIR
set -u
bin=$1 work=$2
for tool in Xvfb xdotool import convert compare; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

fail() { echo "FAIL: $*" >&2; exit 1; }

# A screen on which the window opens at scale 2 (1136 / 480 >= 2).
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>display.txt 2>xvfb.log &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; [ -n "${demo:-}" ] && kill $demo 2>/dev/null' EXIT
for _ in $(seq 50); do [ -s display.txt ] && break; sleep 0.1; done
export DISPLAY=:$(cat display.txt)

"$bin" >demo.out 2>demo.err &
demo=$!
wid=$(timeout 10 xdotool search --sync --name '^glorivant$' | head -n 1)
[ -n "$wid" ] || fail "no window appeared"
sleep 2  # the demo runs for a while
timeout 10 import -window "$wid" grab.png || fail "could not grab the window"
xdotool windowfocus "$wid" 2>/dev/null
xdotool key --window "$wid" Escape
xdotool key Escape
for _ in $(seq 50); do kill -0 $demo 2>/dev/null || break; sleep 0.1; done
kill -0 $demo 2>/dev/null && fail "the program did not end on ESC"
wait $demo
status=$?
demo=
[ "$status" = 0 ] || fail "exit status $status: $(cat demo.err)"

size=$(identify -format '%wx%h' grab.png)
[ "$size" = 1280x960 ] || fail "window is $size, not 1280x960"
convert grab.png -sample 50% -depth 8 png24:window.png
"$bin" --headless --frames 1 --screenshot headless.png || fail "headless run"
convert headless.png -depth 8 png24:headless24.png

# The lettering rows are the same, pixel for pixel.
convert window.png -crop 640x70+0+410 +repage window-text.png
convert headless24.png -crop 640x70+0+410 +repage headless-text.png
diff=$(compare -metric AE window-text.png headless-text.png null: 2>&1)
[ "$diff" = 0 ] || fail "lettering differs in $diff pixels"
# The field shows blobs: thousands of blue pixels above row 410.
blue=$(convert window.png -crop 640x409+0+0 +repage -channel B -separate -threshold 10% -format '%[fx:mean*w*h]' info:)
[ "${blue%.*}" -gt 5000 ] || fail "only $blue blue pixels in the field area"
# Ctrl-C ends a recorded run as ESC does: status 0, a complete GIF.
"$bin" --record run.gif >demo.out 2>demo.err &
demo=$!
timeout 10 xdotool search --sync --name '^glorivant$' >/dev/null || fail "no window for the recorded run"
sleep 1
kill -INT $demo
for _ in $(seq 50); do kill -0 $demo 2>/dev/null || break; sleep 0.1; done
wait $demo
status=$?
demo=
[ "$status" = 0 ] || fail "exit status $status after Ctrl-C: $(cat demo.err)"
images=$(identify run.gif 2>/dev/null | wc -l)
[ "$images" -gt 20 ] || fail "the recording holds $images images"

echo "window run: exit 0, lettering identical, $blue blue pixels in the field"
