#!/usr/bin/env bash
# A real window under Xvfb: start the program, let it run, grab the window,
# type ESC, and hold the grab against the headless screenshot; then
# recordings of window runs matched refresh by refresh against the demo's
# frames, with the machine idle and with every core busy.
#   window_run.sh GLORIVANT RECORDING_CHECK WORKDIR
set -euo pipefail
bin=$1 check=$2 work=$3
for tool in Xvfb xdotool import convert compare; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work" && cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1; shift
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# A screen on which the window opens at scale 2 (1136 / 480 >= 2).
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>display.txt 2>xvfb.log &
xvfb=$!
demo= stress=
cleanup() {
  [ -n "$demo" ] && kill "$demo" 2>/dev/null
  [ -n "$stress" ] && kill "$stress" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  return 0
}
trap cleanup EXIT
wait_for 100 test -s display.txt || fail "Xvfb did not start: $(cat xvfb.log)"
export DISPLAY=:$(cat display.txt)

running() { kill -0 "$demo" 2>/dev/null; }
# Waits for the program to end by itself; its exit status in $status.
ended() {  # ended TENTHS
  wait_for "$1" eval '! running' || fail "the program did not end"
  status=0
  wait "$demo" || status=$?
  demo=
}

"$bin" >demo.out 2>demo.err &
demo=$!
wid=$(timeout 10 xdotool search --sync --name '^glorivant$' | head -n 1) || true
[ -n "$wid" ] || fail "no window appeared"
sleep 2  # the demo runs for a while
timeout 10 import -window "$wid" grab.png || fail "could not grab the window"
xdotool windowfocus "$wid" 2>/dev/null || true
xdotool key --window "$wid" Escape || true
xdotool key Escape || true
ended 50
[ "$status" = 0 ] || fail "exit status $status: $(cat demo.err)"

size=$(identify -format '%wx%h' grab.png)
[ "$size" = 1280x960 ] || fail "window is $size, not 1280x960"
convert grab.png -sample 50% -depth 8 png24:window.png
"$bin" --headless --frames 1 --screenshot headless.png || fail "headless run"
convert headless.png -depth 8 png24:headless24.png

# The lettering rows are the same, pixel for pixel.
convert window.png -crop 640x70+0+410 +repage window-text.png
convert headless24.png -crop 640x70+0+410 +repage headless-text.png
diff=$(compare -metric AE window-text.png headless-text.png null: 2>&1) || true
[ "$diff" = 0 ] || fail "lettering differs in $diff pixels"
# The field shows blobs: thousands of blue pixels above row 410.
blue=$(convert window.png -crop 640x409+0+0 +repage -channel B -separate -threshold 10% -format '%[fx:mean*w*h]' info:)
[ "${blue%.*}" -gt 5000 ] || fail "only $blue blue pixels in the field area"
echo "window run: exit 0, lettering identical, $blue blue pixels in the field"

# F11 and Alt+Enter toggle fullscreen (the program says which where
# GLORIVANT_DEBUG_WINDOW is set: Xvfb has no window manager to show it);
# held down, F11 toggles once and F12 saves one screenshot, whatever the
# key's auto-repeat sends.
mkdir -p keys
# A Pictures folder that cannot be made: F12 saves into the current folder.
(cd keys && GLORIVANT_DEBUG_WINDOW=1 XDG_PICTURES_DIR=/proc/glorivant-none exec "$bin" >demo.out 2>demo.err) &
demo=$!
wid=$(timeout 10 xdotool search --sync --name '^glorivant$' | head -n 1) || true
[ -n "$wid" ] || fail "no window for the keys"
sleep 0.5
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key F11 && sleep 0.3 && xdotool key alt+Return && sleep 0.3
xdotool keydown F11 && sleep 1.5 && xdotool keyup F11
xdotool keydown F12 && sleep 1.5 && xdotool keyup F12
sleep 0.3
# For a few seconds the title says where the picture went, and why there.
xdotool search --name \
  '^glorivant: screenshot saved as glorivant-0001\.png \(cannot write /proc/glorivant-none/glorivant-0001\.png: ' \
  >/dev/null ||
  fail "F12's title: $(xdotool getwindowname "$wid" 2>&1)"
xdotool key Escape
ended 50
[ "$status" = 0 ] || fail "keys: exit status $status: $(cat keys/demo.err)"
toggles=$(grep -E '^glorivant: (fullscreen|windowed)$' keys/demo.err | tr '\n' ' ')
[ "$toggles" = "glorivant: fullscreen glorivant: windowed glorivant: fullscreen " ] ||
  fail "F11, Alt+Enter, F11 held: $toggles"
[ "$(ls keys | grep -c '^glorivant-.*\.png$')" = 1 ] || fail "F12 held saved $(ls keys | grep -c png) screenshots"
echo "keys: F11 and Alt+Enter toggle fullscreen; held, F11 toggles once and F12 saves once"

# Ctrl-C ends a recorded run as ESC does: status 0, a complete GIF. (A job
# this script puts in the background has SIGINT ignored, which the program
# keeps, as it would for a terminal's background job: the signal is given
# back its default first, as in a terminal's foreground.)
env --default-signal=INT "$bin" --record run.gif >demo.out 2>demo.err &
demo=$!
timeout 10 xdotool search --sync --name '^glorivant$' >/dev/null || fail "no window for the recorded run"
sleep 1
kill -INT "$demo"
ended 50
[ "$status" = 0 ] || fail "exit status $status after Ctrl-C: $(cat demo.err)"
"$check" run.gif >check.txt || fail "the recording ended by Ctrl-C: $(tail -n 1 check.txt)"

# The signals that end a window run, and a lost connection to the display
# (the X server drops the client): every output complete.
for how in TERM:143 HUP:129 windowkill:0; do
  "$bin" --record cut.gif --screenshot cut.png >demo.out 2>demo.err &
  demo=$!
  wid=$(timeout 10 xdotool search --sync --name '^glorivant$' | head -n 1) || true
  [ -n "$wid" ] || fail "no window for the run ended by ${how%:*}"
  sleep 1
  if [ "${how%:*}" = windowkill ]; then xdotool windowkill "$wid"; else kill "-${how%:*}" "$demo"; fi
  ended 50
  [ "$status" = "${how#*:}" ] || fail "exit status $status after ${how%:*}: $(cat demo.err)"
  "$check" cut.gif >check.txt || fail "the recording ended by ${how%:*}: $(tail -n 1 check.txt)"
  [ "$(identify -format '%wx%h' cut.png)" = 640x480 ] || fail "no screenshot after ${how%:*}"
  rm -f cut.gif cut.png
done
echo "window runs ended by SIGTERM, SIGHUP and a lost display: outputs complete"

# 600 frames in the window, recorded: each refresh shows the next frame,
# whole. Through the window's surface, and through SDL's renderer.
"$bin" --frames 600 --record smooth.gif 2>demo.err || fail "window run of 600 frames: $(cat demo.err)"
"$check" smooth.gif --strict >check.txt || fail "window run: $(tail -n 3 check.txt)"
echo "window, surface:  $(tail -n 1 check.txt)"
SDL_RENDER_DRIVER=software "$bin" --scale 1 --frames 600 --record texture.gif 2>demo.err ||
  fail "window run through the renderer: $(cat demo.err)"
"$check" texture.gif --strict >check.txt || fail "window run through the renderer: $(tail -n 3 check.txt)"
echo "window, renderer: $(tail -n 1 check.txt)"

# The same with every core busy: the pictures may repeat, but never tear,
# never go back, and the run keeps the display's pace.
if command -v stress-ng >/dev/null; then
  stress-ng --cpu "$(nproc)" --timeout 20s >/dev/null 2>&1 &
  stress=$!
  start=$(date +%s.%N)
  "$bin" --frames 600 --record loaded.gif 2>demo.err || fail "loaded window run: $(cat demo.err)"
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  kill "$stress" 2>/dev/null || true
  wait "$stress" 2>/dev/null || true
  stress=
  "$check" loaded.gif >check.txt || fail "loaded window run: $(tail -n 3 check.txt)"
  echo "window, all cores busy: $(tail -n 1 check.txt), ${seconds}s"
  # 600 frames at 59.94 Hz are 10.0 s; a start-up of the window on top.
  [ "$(echo "$seconds < 12.5" | bc)" = 1 ] || fail "the loaded run took ${seconds}s for 600 frames"
else
  echo "loaded run skipped: stress-ng is not installed"
fi
