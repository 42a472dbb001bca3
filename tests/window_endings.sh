#!/usr/bin/env bash
# Every way a window can go away ends the run as ESC does: exit status 0,
# the recording and the screenshot whole, no temporary file left. Each case
# on an Xvfb of its own (one of them kills it), with a GIF and an MP4:
#   wmclose     the window manager's close (WM_DELETE_WINDOW)
#   windowkill  xdotool windowkill: the X server drops our connection
#   windowclose xdotool windowclose: another client destroys the window
#               (drawn through the window's surface, and through SDL's
#               software renderer: windowclose-renderer)
#   serverkill  the X server itself is killed
# then SIGTERM, ESC and the window manager's close with a recorder slowed
# far below the display's pace,
#   window_endings.sh GLORIVANT RECORDING_CHECK WM_DELETE WORKDIR
set -euo pipefail
bin=$1 check=$2 wm_delete=$3 work=$4
skip() { echo "skipped: $*"; exit 77; }
for tool in Xvfb xdotool ffmpeg identify; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
rm -rf "$work" && mkdir -p "$work" && cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
wait_for() {  # wait_for TENTHS COMMAND...
  local tenths=$1; shift
  for ((i = 0; i < tenths; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}
# press KEY CONDITION...: KEY to the program's window (found again each
# time, its title "glorivant" or for a while after F12 "glorivant: ...")
# until CONDITION holds, for up to 10 s. (xdotool's status says nothing: it
# can fail on a key that arrived.)
press() {
  local key=$1; shift
  for ((t = 0; t < 20; t++)); do
    local id
    id=$(xdotool search --name '^glorivant(: .*)?$' 2>/dev/null | head -n 1) || true
    [ -z "$id" ] || xdotool key --window "$id" "$key" 2>/dev/null || true
    wait_for 5 "$@" && return 0
  done
  return 1
}
gone() { ! kill -0 "$demo" 2>/dev/null; }
# An X server of the case's own, in $xvfb and DISPLAY.
start_xvfb() {
  rm -f display.txt
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>display.txt 2>xvfb.log &
  xvfb=$!
  wait_for 100 test -s display.txt || fail "Xvfb did not start: $(cat xvfb.log)"
  export DISPLAY=:$(cat display.txt)
}
stop_xvfb() {
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=
}
# The window of the program just started ($demo), for case $1; its id in $wid.
window_of() {
  wid=$(timeout 10 xdotool search --sync --name '^glorivant$' | head -n 1) || true
  [ -n "$wid" ] || fail "$1: no window"
  sleep 1
}
# The program's end, for case $1: it must end by itself with status 0.
ended_well() {
  wait_for 100 gone || fail "$1: the program did not end"
  local status=0
  wait "$demo" || status=$?
  demo=
  [ "$status" = 0 ] || fail "$1: exit status $status: $(cat demo.err 2>/dev/null)"
}
# The recording cut.FORMAT, for case $1: a GIF whose every image is a whole
# frame of the demo, in order, or an MP4 of two frames at least that
# decodes without an error; no temporary file left beside it.
recording_whole() {
  if [ "$2" = gif ]; then
    "$check" cut.gif >check.txt || fail "$1: the recording: $(tail -n 1 check.txt)"
  else
    ffmpeg -v error -i cut.mp4 -f null - 2>decode.txt || fail "$1: the video does not decode"
    [ ! -s decode.txt ] || fail "$1: the video decodes with errors: $(head -n 2 decode.txt)"
    local frames
    frames=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 cut.mp4)
    [ "$frames" -ge 2 ] || fail "$1: $frames frames"
  fi
  local left
  left=$(ls -A | grep '^\.cut\.' || true)
  [ -z "$left" ] || fail "$1: left $left"
}
xvfb= demo=
cleanup() {
  [ -z "$demo" ] || kill -9 "$demo" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

for how in wmclose windowkill windowclose windowclose-renderer serverkill; do
  for format in gif mp4; do
    start_xvfb
    rm -f cut.* .cut.*
    path=()
    [ "$how" = windowclose-renderer ] && path=(SDL_RENDER_DRIVER=software)
    env "${path[@]}" GLORIVANT_DEBUG_WINDOW=1 "$bin" --record "cut.$format" --screenshot cut.png >demo.out 2>demo.err &
    demo=$!
    window_of "$how/$format"
    case $how in
      wmclose) "$wm_delete" "$wid" ;;
      windowkill) xdotool windowkill "$wid" ;;
      windowclose*) xdotool windowclose "$wid" ;;
      serverkill) kill "$xvfb" ;;
    esac
    ended_well "$how/$format"
    recording_whole "$how/$format" "$format"
    [ "$(identify -format '%wx%h' cut.png)" = 640x480 ] || fail "$how/$format: no screenshot"
    stop_xvfb
    echo "$how, $format: exit 0, the recording and the screenshot whole, nothing left ($(head -c 100 demo.err | tr '\n' ' '))"
  done
done

# A recorder far slower than the display: each picture takes 20 refreshes
# to write (GLORIVANT_TEST_PICTURE_MS). SIGTERM, ESC and closing the window
# each end the run all the same, well within 30 pictures' time (the bound is
# the hook's, not the machine's: a run that owes every refresh it fell
# behind never ends), with its status, the recording whole, every picture
# in it a whole frame of the demo, in order.
slow=334
for how in sigterm escape wmclose; do
  for format in mp4 gif; do
    start_xvfb
    rm -f cut.* .cut.*
    GLORIVANT_TEST_PICTURE_MS=$slow "$bin" --record "cut.$format" >demo.out 2>demo.err &
    demo=$!
    window_of "slow $how/$format"
    want=0
    case $how in
      sigterm) kill -TERM "$demo"; want=143 ;;
      escape) press Escape gone || true ;;
      wmclose) "$wm_delete" "$wid" ;;
    esac
    wait_for $((30 * slow / 100)) gone || fail "slow $how/$format: the run did not end"
    status=0
    wait "$demo" || status=$?
    demo=
    [ "$status" = "$want" ] || fail "slow $how/$format: exit status $status: $(cat demo.err)"
    [ ! -s demo.err ] || fail "slow $how/$format: said $(cat demo.err)"
    recording_whole "slow $how/$format" "$format"
    stop_xvfb
    echo "a picture every $slow ms, $how, $format: exit $status, the recording whole, nothing left"
  done
done

# Standard output, standard error or both closed by the caller, with runs
# that have something to say (a --scale too large for the screen, F12's
# saved name, the display lost): no message ever goes into an output.
for closed in '>&-' '2>&-' '>&- 2>&-'; do
  for says in scale f12 lost; do
    start_xvfb
    rm -f cut.* .cut.* glorivant-*.png
    scale=()
    [ "$says" = scale ] && scale=(--scale 16)
    eval '"$bin" "${scale[@]}" --record cut.gif --screenshot cut.png '"$closed"' &'
    demo=$!
    window_of "$closed/$says"
    case $says in
      f12) press F12 test -s glorivant-0001.png || fail "$closed/f12: F12 saved nothing"
           press Escape gone ;;
      lost) kill "$xvfb" ;;
      *) press Escape gone ;;
    esac
    ended_well "$closed/$says"
    "$check" cut.gif >check.txt || fail "$closed/$says: the recording: $(tail -n 1 check.txt)"
    [ "$(identify -format '%wx%h' cut.png)" = 640x480 ] || fail "$closed/$says: the screenshot"
    if [ "$says" = f12 ]; then
      [ "$(identify -format '%wx%h' glorivant-0001.png)" = 640x480 ] || fail "$closed/f12: the saved screen"
    fi
    stop_xvfb
  done
  echo "$closed: --scale 16, F12 and a lost display; every output whole"
done
