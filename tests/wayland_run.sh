#!/usr/bin/env bash
# The window on a Wayland-only session: weston (its X11 backend, inside an
# Xvfb of the test's own; the headless backend has no input seat, without
# which SDL 2.26 crashes), SDL_VIDEODRIVER=wayland. 600 frames recorded,
# each refresh the next frame, whole; then the compositor killed (SIGKILL) mid-run:
# status 0, the recording and the screenshot whole.
#   wayland_run.sh GLORIVANT RECORDING_CHECK WORKDIR
set -euo pipefail
bin=$1 check=$2 work=$3
skip() { echo "skipped: $*"; exit 77; }
for tool in Xvfb weston identify; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
rm -rf "$work" && mkdir -p "$work/run" && cd "$work" && chmod 700 run
fail() { echo "FAIL: $*" >&2; exit 1; }
wait_for() {  # wait_for TENTHS COMMAND...
  local tenths=$1; shift
  for ((i = 0; i < tenths; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}
xvfb= compositor= demo=
cleanup() {
  [ -z "$demo" ] || kill -9 "$demo" 2>/dev/null || true
  [ -z "$compositor" ] || kill "$compositor" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>display.txt 2>xvfb.log &
xvfb=$!
wait_for 100 test -s display.txt || fail "Xvfb did not start: $(cat xvfb.log)"
export XDG_RUNTIME_DIR=$work/run
DISPLAY=:$(cat display.txt) weston --backend=x11-backend.so --socket=wayland-test --width=1400 --height=1100 \
  --no-config >weston.log 2>&1 &
compositor=$!
wait_for 100 test -S run/wayland-test || fail "weston did not start: $(tail -n 3 weston.log)"
export WAYLAND_DISPLAY=wayland-test SDL_VIDEODRIVER=wayland GLORIVANT_DEBUG_WINDOW=1
unset DISPLAY
# In the sanitized build: what SDL loads for a Wayland window (Mesa's GL on
# the CPU, libdecor's plugin, fontconfig) keeps allocations to the end and is
# unloaded before the leak check, so they cannot even be named to suppress
# them; the program's own leaks are checked by every other test.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

# A compositor's first client waits while its GL, on the CPU, compiles the
# shaders of what it composites (a tenth of a second on a fresh machine,
# held frames): a short run first, unchecked but for its status.
"$bin" --frames 30 2>warm.err || fail "30 frames on Wayland: $(cat warm.err)"

start=$(date +%s.%N)
/usr/bin/env time -f "%U %S" -o cpu.txt "$bin" --frames 600 --record smooth.gif 2>demo.err ||
  fail "600 frames on Wayland: $(cat demo.err)"
seconds=$(echo "$(date +%s.%N) - $start" | bc)
"$check" smooth.gif --strict >check.txt || fail "600 frames on Wayland: $(tail -n 3 check.txt)"
read -r user system <cpu.txt
echo "Wayland, $(head -n 1 demo.err | sed 's/^glorivant: //'): $(tail -n 1 check.txt);" \
     "${seconds}s, CPU $(echo "scale=1; 100 * ($user + $system) / $seconds" | bc) % of a core"

"$bin" --record cut.gif --screenshot cut.png >demo.out 2>demo.err &
demo=$!
sleep 3
kill -9 "$compositor"  # at once: a compositor shutting down may hold its socket a while
compositor=
wait_for 100 eval '! kill -0 "$demo" 2>/dev/null' || fail "the program did not end with the compositor"
status=0
wait "$demo" || status=$?
demo=
[ "$status" = 0 ] || fail "exit status $status when the compositor went: $(cat demo.err)"
"$check" cut.gif >check.txt || fail "the recording when the compositor went: $(tail -n 1 check.txt)"
[ "$(identify -format '%wx%h' cut.png)" = 640x480 ] || fail "no screenshot when the compositor went"
echo "the compositor killed mid-run: status 0, the recording and the screenshot whole"
