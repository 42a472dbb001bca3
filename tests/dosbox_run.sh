#!/usr/bin/env bash
# GLORIVAN.EXE in DOSBox under Xvfb: a run that is captured with Ctrl-F5 and
# ended with ESC, a run with too little memory, a CPU exception, a burst of
# Ctrl-Break presses, DOS's clock across a run, dos/run-dosbox.sh, cards
# without VBE, and damaged copies of the program.
#   dosbox_run.sh GLORIVAN.EXE DOS_CAPTURE_CHECK WORKDIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../dos/dosbox-conf.sh"
exe=$1 check=$2 work=$3
for tool in dosbox Xvfb xdotool identify; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -f "$exe" ] || { echo "skipped: no $exe (configure the DOS build first)"; exit 77; }
rm -rf "$work" && mkdir -p "$work/c" "$work/captures" && cd "$work"
cp "$exe" c/GLORIVAN.EXE
cp "$(dirname "$exe")/FAULTEST.EXE" "$(dirname "$exe")/DOSTIME.COM" "$(dirname "$exe")/SCREEN.COM" c/

fail() { echo "FAIL: $*" >&2; exit 1; }

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>display.txt 2>xvfb.log &
xvfb=$!
dosbox_pid=
trap 'kill $dosbox_pid $xvfb 2>/dev/null || true' EXIT  # both, whichever has ended already
for _ in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
[ -s display.txt ] || fail "Xvfb did not start: $(cat xvfb.log)"
export DISPLAY=:$(cat display.txt) SDL_AUDIODRIVER=dummy

# A batch file that runs the program and leaves its exit status in RC.TXT.
batch() {  # batch NAME [LINE BEFORE THE PROGRAM] [PROGRAM] [LINE AFTER IT]
  {
    echo '@ECHO OFF'
    [ -n "${2:-}" ] && echo "$2"
    echo "${3:-GLORIVAN.EXE}"
    [ -n "${4:-}" ] && echo "$4"
    dosbox_status_lines RC.TXT
  } | sed 's/$/\r/' >"c/$1.BAT"
}

# DOSBox with the batch file; it stays at its prompt afterwards.
start_dosbox() {  # start_dosbox BATCH [CYCLES]
  dosbox_conf "${2:-max}" "$work/c" "$work/captures" "" "call $1.BAT" >dosbox.conf
  rm -f c/RC.TXT c/T0.TXT c/T1.TXT
  dosbox -conf dosbox.conf >"dosbox-$1.log" 2>&1 &
  dosbox_pid=$!
  wid=$(timeout 10 xdotool search --sync --name DOSBox | head -n 1) || true
  [ -n "$wid" ] || fail "no DOSBox window"
  xdotool windowfocus "$wid" 2>/dev/null || true
}

wait_rc() {  # wait_rc [KEY TO TYPE AGAIN WHILE WAITING]
  for i in $(seq 100); do
    [ -s c/RC.TXT ] && break
    [ -n "${1:-}" ] && [ $((i % 20)) = 0 ] && xdotool key "$1"
    sleep 0.1
  done
  [ -s c/RC.TXT ] || fail "the program did not end"
  tr -d '\r\n' <c/RC.TXT
}

# 'exit' at the prompt, typed again (after ESC clears the line) if DOSBox
# is still there: a typed key is lost now and then under load. A key left
# held (Ctrl) loses every try.
leave_dosbox() {
  for _ in 1 2 3; do
    xdotool key Escape && xdotool type --delay 50 'exit' && xdotool key Return
    for _ in $(seq 50); do kill -0 "$dosbox_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$dosbox_pid" 2>/dev/null || break
  done
  if kill -0 "$dosbox_pid" 2>/dev/null; then fail "DOSBox did not take 'exit' at its prompt"; fi
  wait "$dosbox_pid" || true
  dosbox_pid=
}

# DOSBox takes on a new mode at its next refresh: captures until one shows
# the 640x400 text screen.
text_screen() {  # text_screen WHAT
  local shot
  for _ in 1 2 3 4 5; do
    shot=$(capture) || exit 1
    [ "$(identify -format '%wx%h' "$shot")" = 640x400 ] && return 0
    sleep 0.2
  done
  fail "the text screen is not back $1"
}

capture() {  # a new capture, its path on stdout
  local before after
  before=$(ls captures | wc -l)
  for i in $(seq 60); do
    [ $((i % 20)) = 1 ] && xdotool key ctrl+F5  # once more if DOSBox missed it
    after=$(ls captures | wc -l)
    [ "$after" -gt "$before" ] && break
    sleep 0.1
  done
  [ "$after" -gt "$before" ] || fail "DOSBox wrote no capture"
  local newest
  newest=$(ls -t captures/*.png | head -n 1)
  # until DOSBox has written it whole
  for _ in $(seq 50); do identify "$newest" >/dev/null 2>&1 && break; sleep 0.1; done
  echo "$newest"
}

# 1. The demo runs; Ctrl-C and Ctrl-Break do it no harm; three captures a
#    moment apart; ESC ends it with status 0. On DOSBox's S3 card, and on
#    its VESA cards without a linear frame buffer and with VBE 1.2.
batch RUN
for machine in svga_s3 vesa_nolfb vesa_oldvbe; do
  export DOSBOX_MACHINE=$machine
  start_dosbox RUN
  sleep 2
  xdotool key ctrl+c ctrl+Break
  sleep 1
  if [ -s c/RC.TXT ]; then fail "$machine: a break ended the run: $(cat c/RC.TXT)"; fi
  shots=""
  for _ in 1 2 3; do
    shot=$(capture) || exit 1
    shots="$shots:$work/$shot"
    sleep 0.4
  done
  xdotool key Escape
  rc=$(wait_rc Escape) || exit 1
  [ "$rc" = RC=0 ] || fail "$machine: exit status after ESC: $rc"
  text_screen "after ESC on $machine"
  leave_dosbox
  IFS=: read -r -a shot_files <<<"${shots#:}"
  "$check" "${shot_files[@]}" || fail "$machine: the captures do not show the demo"
  echo "$machine: the captures are host frames, ESC gives 0"
done
unset DOSBOX_MACHINE

# A run that ends by itself: its status, and the text screen afterwards.
ends_in_text() {  # ends_in_text BATCH STATUS WHAT
  start_dosbox "$1"
  rc=$(wait_rc) || exit 1
  [ "$rc" = "RC=$2" ] || fail "exit status $3: $rc"
  text_screen "$3"
  leave_dosbox
}

# 2. LOADFIX leaves too little conventional memory for the frame: status 1,
#    the display untouched (still the text screen).
batch NOMEM 'LOADFIX -420'
ends_in_text NOMEM 1 "without memory for the frame"

# 3. A CPU exception: the extender's handler puts the text screen back, says
#    what happened, and ends the process with status 255.
batch FAULT '' FAULTEST.EXE
ends_in_text FAULT 255 "after a division by zero"

# 4. A burst of Ctrl-Break presses, faster than DOSBox's keyboard queue
#    empties unless the keyboard interrupt is served: ESC still ends the run
#    with status 0, and no key is left held (the prompt takes 'exit').
batch BURST
start_dosbox BURST
sleep 1.5
xdotool key --repeat 10 --delay 20 ctrl+Break
sleep 0.5
xdotool key Escape
rc=$(wait_rc Escape) || exit 1
[ "$rc" = RC=0 ] || fail "exit status after a Ctrl-Break burst and ESC: $rc"
text_screen "after a Ctrl-Break burst"
leave_dosbox

# 5. DOS's time of day (kept from the BIOS timer ticks) across a run of
#    about 10 s on a 486-class machine: within a second of the time that
#    passed here. (Ticks that fell while the extender kept interrupts off
#    were once lost: 2.8 s behind here.)
seconds_of() {  # seconds_of FILE: "HH:MM:SS.CC" as seconds
  tr -d '\r' <"$1" | awk -F'[:.]' '{ printf "%.2f\n", $1 * 3600 + $2 * 60 + $3 + $4 / 100 }'
}
wait_file() {  # wait_file FILE: until it holds a line; prints the time here then
  for _ in $(seq 400); do
    if grep -q . "$1" 2>/dev/null; then date +%s.%N; return 0; fi
    sleep 0.05
  done
  fail "no $1"
}
batch CLOCK 'DOSTIME >T0.TXT' GLORIVAN.EXE 'DOSTIME >T1.TXT'
start_dosbox CLOCK "fixed 20000"
host0=$(wait_file c/T0.TXT) || exit 1
sleep 10
xdotool key Escape
host1=$(wait_file c/T1.TXT) || exit 1
rc=$(wait_rc Escape) || exit 1
[ "$rc" = RC=0 ] || fail "exit status of the clock run: $rc"
leave_dosbox
read -r drift dos_elapsed host_elapsed < <(awk -v d0="$(seconds_of c/T0.TXT)" -v d1="$(seconds_of c/T1.TXT)" \
  -v h0="$host0" -v h1="$host1" 'BEGIN { d = d1 - d0; if (d < 0) d += 86400; h = h1 - h0
    printf "%.2f %.2f %.2f\n", d - h, d, h }')
echo "clock: DOS ${dos_elapsed} s, here ${host_elapsed} s"
awk -v x="$drift" 'BEGIN { exit !(x <= 1 && x >= -1) }' || fail "DOS's clock drifted ${drift} s over the run"

# 6. dos/run-dosbox.sh passes the demo's status on: 0 after ESC, and 255
#    from a program that faults (FAULTEST under the demo's name).
mkdir -p faulting && cp c/FAULTEST.EXE faulting/GLORIVAN.EXE
for case in "c 0" "faulting 255"; do
  read -r folder want <<<"$case"
  "$here/../dos/run-dosbox.sh" --small "$folder" >"run-dosbox-$folder.log" 2>&1 &
  runner=$!
  if [ "$want" = 0 ]; then
    wid=$(timeout 10 xdotool search --sync --name DOSBox | head -n 1) || true
    [ -n "$wid" ] || fail "run-dosbox.sh opened no DOSBox window"
    sleep 2
    for _ in $(seq 20); do kill -0 "$runner" 2>/dev/null || break; xdotool key --window "$wid" Escape 2>/dev/null || true; sleep 0.5; done
  fi
  got=0
  wait "$runner" || got=$?
  [ "$got" = "$want" ] || fail "run-dosbox.sh $folder gave status $got, not $want: $(cat "run-dosbox-$folder.log")"
done

# A program that ends by itself in FOLDER (from C:), its status in
# FOLDER\RC.TXT and the text screen it leaves in FOLDER\SCREEN.TXT.
screen_lines() {  # screen_lines FOLDER
  printf '%s\n' "CD \\$1" CLS GLORIVAN.EXE
  dosbox_status_lines RC.TXT | sed '$d'
  printf '%s\n' 'C:\SCREEN /O >SCREEN.TXT' 'ECHO RC=%RC%>RC.TXT' 'CD \'
}
said() {  # said FOLDER LINE STATUS WHAT
  [ "$(tr -d '\r' <"c/$1/RC.TXT")" = "RC=$3" ] || fail "$4: status $(cat "c/$1/RC.TXT"), not $3"
  tr -d '\r' <"c/$1/SCREEN.TXT" | grep -qxF "$2" || fail "$4: not \"$2\" on the screen: $(cat "c/$1/SCREEN.TXT")"
}

# 7. Cards without a VESA BIOS: one line on the text screen, status 3.
mkdir -p c/REFUSE && cp c/GLORIVAN.EXE c/REFUSE/
{ echo '@ECHO OFF'; screen_lines REFUSE; } | sed 's/$/\r/' >c/REFUSE.BAT
for machine in vgaonly svga_et4000 svga_paradise; do
  export DOSBOX_MACHINE=$machine
  rm -f c/REFUSE/RC.TXT c/REFUSE/SCREEN.TXT
  start_dosbox REFUSE
  for _ in $(seq 100); do [ -s c/REFUSE/RC.TXT ] && break; sleep 0.1; done
  leave_dosbox
  said REFUSE "glorivant: the display has no VESA BIOS (VBE); it needs mode 101h, 640x480x256" 3 "$machine"
done
unset DOSBOX_MACHINE

# 8. Damaged copies, one to a folder: cut short, bytes changed, the header's
#    size untrue. Each says so in one line and ends with status 4; none
#    hangs, runs or takes DOSBox down. (A copy cut within its first 4.2 KB,
#    the real-mode stack and the start code, cannot check itself.)
size=$(wc -c <c/GLORIVAN.EXE)
pages=$(od -An -tu2 -j 4 -N 2 c/GLORIVAN.EXE | tr -d ' ')
damage() {  # damage NAME HOW ARGUMENT: c/NAME/GLORIVAN.EXE
  mkdir -p "c/$1" && cp c/GLORIVAN.EXE "c/$1/"
  case $2 in
    cut) truncate -s "$3" "c/$1/GLORIVAN.EXE" ;;
    flip) printf "\\$(printf %03o $((0xFF ^ $(od -An -tu1 -j "$3" -N 1 c/GLORIVAN.EXE))))" |
      dd of="c/$1/GLORIVAN.EXE" bs=1 seek="$3" conv=notrunc status=none ;;
    pages) printf "\\$(printf %03o $(($3 & 255)))\\$(printf %03o $(($3 >> 8)))" |
      dd of="c/$1/GLORIVAN.EXE" bs=1 seek=4 conv=notrunc status=none ;;
  esac
}
damaged="D1 cut $((size - 4)):D2 cut $((size - 512)):D3 cut $((size * 9 / 10)):D4 cut $((size / 2))"
damaged="$damaged:D5 cut 8192:D6 flip 32:D7 flip $((size * 3 / 10)):D8 flip $((size / 2 + 1))"
damaged="$damaged:D9 flip $((size - 1)):D10 pages $((pages - 1)):D11 pages $((pages + 1))"
IFS=: read -r -a cases <<<"$damaged"
{
  echo '@ECHO OFF'
  for case in "${cases[@]}"; do
    read -r name how argument <<<"$case"
    damage "$name" "$how" "$argument"
    screen_lines "$name"
  done
  echo 'ECHO DONE>DONE.TXT'
} | sed 's/$/\r/' >c/DAMAGED.BAT
rm -f c/DONE.TXT
start_dosbox DAMAGED
for _ in $(seq 300); do
  [ -s c/DONE.TXT ] && break
  kill -0 "$dosbox_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$dosbox_pid" 2>/dev/null || fail "DOSBox ended during the damaged copies: $(tail -n 3 dosbox-DAMAGED.log)"
for case in "${cases[@]}"; do
  read -r name how argument <<<"$case"
  [ -s "c/$name/RC.TXT" ] || fail "the damaged copy $name ($how $argument) did not end"
  said "$name" "glorivant: GLORIVAN.EXE is damaged (cut short or changed); copy it again" 4 "$name ($how $argument)"
done
leave_dosbox

echo "DOSBox: demo captured and matched, ESC gives status 0, no memory gives status 1, a fault gives 255," \
  "a Ctrl-Break burst leaves no key held, DOS's clock keeps time, run-dosbox.sh passes the status on," \
  "cards without VBE and ${#cases[@]} damaged copies are refused"
