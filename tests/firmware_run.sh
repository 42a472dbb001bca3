#!/usr/bin/env bash
# GLORIVAN.EXE on PC firmware and a real DOS: a FreeDOS boot floppy with the
# demo on it, booted in QEMU (SeaBIOS, SeaVGABIOS: the std, Cirrus and
# VMware cards, an ISA-only 486) and in Bochs (its BIOS; the LGPL VGABIOS
# on its VBE card, its Cirrus BIOS, and the LGPL VGABIOS on a plain VGA,
# where that BIOS answers VBE calls with no modes). Where mode 101h is
# there: captures of the running demo (QEMU's monitor, Bochs's X window)
# that must be whole frames of the host build or a frame torn between two,
# in the guest's own ROM font; ESC, status 0 and a clean text screen; the
# pace in DOS time. On the plain VGA: the one-line refusal and status 3.
# SCREEN.COM writes the guest's text screen to the emulator's debug port
# (QEMU's debugcon, Bochs's port E9h hack), FRAMES.COM counts frames.
#   firmware_run.sh DOS_BUILD_FOLDER DOS_CAPTURE_CHECK FLOPPY WORKDIR
# FIRMWARE_SLOTS runs that many at once (the processors), FIRMWARE_SECONDS
# lets the demo run that long after the captures (3): bench/firmware_fps.sh
# runs one at a time, for longer.
set -euo pipefail
dos=$(realpath "$1") check=$(realpath "$2") floppy=$(realpath "$3") work=$4
for tool in qemu-system-i386 bochs mcopy socat Xvfb xdotool import identify; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
for file in GLORIVAN.EXE SCREEN.COM FRAMES.COM; do
  [ -f "$dos/$file" ] || { echo "skipped: no $dos/$file (configure the DOS build first)"; exit 77; }
done
[ -f "$floppy" ] || { echo "skipped: no $floppy"; exit 77; }
rm -rf "$work" && mkdir -p "$work" && cd "$work"
export MTOOLS_SKIP_CHECK=1

# Boot, a count of frames, a dump of the text screen with the ROM font, the
# demo, its status, the screen it leaves, the count, the screen with it.
printf '%s\r\n' '@ECHO OFF' FRAMES SCREEN GLORIVAN 'ECHO RC=%ERRORLEVEL%' SCREEN FRAMES SCREEN >autoexec.bat
floppy_for() {  # floppy_for NAME: NAME.img, a copy of the floppy with the demo
  cp "$floppy" "$1.img" && chmod u+w "$1.img" &&
    mcopy -o -i "$1.img" "$dos/GLORIVAN.EXE" "$dos/SCREEN.COM" "$dos/FRAMES.COM" ::/ &&
    mcopy -o -i "$1.img" autoexec.bat ::/AUTOEXEC.BAT
}

# The text SCREEN.COM wrote for dump N (from 1) of NAME, without its font;
# the font of the first.
dump() { tr -d '\r' <"$1.dbg" | awk -v n="$2" '/^END$/ { d++; f = 0; next } /^FONT$/ { f = 1 } d == n - 1 && !f'; }
font() { tr -d '\r' <"$1.dbg" | awk '/^FONT$/ { f = 1; next } /^END$/ { exit } f'; }
dumps() { cat "$1.dbg" 2>/dev/null | tr -d '\r' | grep -c '^END$' || true; }

wait_dumps() {  # wait_dumps NAME COUNT SECONDS
  local i
  for i in $(seq $(($3 * 10))); do
    [ "$(dumps "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  echo "$1: the guest wrote $(dumps "$1") of $2 screen dumps in $3 s" >&2
  return 1
}

since() { awk -v from="$1" -v now="$(date +%s.%N)" 'BEGIN { printf "%.1f\n", now - from }'; }

# What a run left: its status and text screen, its pace; the captures.
#   judge NAME run CAPTURE...
#   judge NAME refuse LINE
judge() {
  local name=$1 want=$2 screen count
  shift 2
  screen=$(dump "$name" 2)
  if [ "$want" = refuse ]; then
    [ "$(grep . <<<"$screen" | tail -n 2)" = "$1"$'\n'"RC=3" ] ||
      { echo "$name: not \"$1\" and status 3:"$'\n'"$screen" >&2; return 1; }
    echo "$name: \"$1\", status 3"
    return 0
  fi
  [ "$screen" = "MODE 03"$'\n'"RC=0$(printf '\n%.0s' $(seq 24))" ] ||
    { echo "$name: not the text screen with status 0 after ESC:"$'\n'"$screen" >&2; return 1; }
  font "$name" >"$name.font"
  "$check" --font "$name.font" "$@" >"$name.check" 2>&1 ||
    { echo "$name: the captures are not the demo's frames:" >&2; cat "$name.check" >&2; return 1; }
  count=$(dump "$name" 3 | grep -o '[0-9]* frames in [0-9]* ticks') ||
    { echo "$name: FRAMES.COM gave no count" >&2; return 1; }
  # The mode refreshes at 70.09 Hz: never a frame more in DOS time.
  awk -v name="$name" -v n=$# -v low="$PACE_LOW" -v first="$(cat "$name.first")" '{ fps = $1 * 18.2065 / $4
      printf "%s: ESC gives 0, %d captures are frames, %s: %.1f frames a second, the first after %s s\n",
        name, n, $0, fps, first
      if (fps > 71 || fps < low) { printf "%s: not the display'"'"'s pace (%d to 71)\n", name, low > "/dev/stderr"; exit 1 } }' \
    <<<"$count"
}

# QEMU TCG: captures through its monitor, ESC by sendkey. Its guest time
# counts instructions (-icount, 62.5 million a second, and no sleeping):
# a busy host slows the guest, never its pace in its own time, so the PIT's
# 70 Hz holds within a frame or two however many run at once.
monitor() { socat - "UNIX-CONNECT:$1.sock" >/dev/null <<<"$2"; }
qemu_run() {  # qemu_run NAME QEMU-ARGUMENT...
  local name=$1 i shot shots=()
  shift
  floppy_for "$name" || return 1
  qemu-system-i386 -accel tcg -icount shift=4,sleep=off -m 16 "$@" -drive "file=$name.img,if=floppy,format=raw" -boot a \
    -display none -monitor "unix:$name.sock,server,nowait" -debugcon "file:$name.dbg" \
    >"$name.qemu" 2>&1 &
  pid=$!
  trap 'kill $pid 2>/dev/null || true' EXIT
  started=$(date +%s.%N)
  wait_dumps "$name" 1 120 || return 1
  for i in $(seq 300); do  # until the demo's mode is on the screen
    monitor "$name" "screendump $PWD/$name-mode.png -f png"
    [ "$(identify -format '%wx%h' "$name-mode.png" 2>/dev/null)" = 640x480 ] && break
    sleep 0.2
  done
  since "$started" >"$name.first"
  for i in 1 2 3 4; do
    sleep 0.4
    shot=$PWD/$name-$i.png
    monitor "$name" "screendump $shot -f png"
    for _ in $(seq 50); do identify "$shot" >/dev/null 2>&1 && break; sleep 0.1; done
    shots+=("$shot")
  done
  sleep "${FIRMWARE_SECONDS:-3}"
  monitor "$name" "sendkey esc"
  wait_dumps "$name" 3 60 || return 1
  monitor "$name" quit || true
  judge "$name" run "${shots[@]}"
}

# Bochs in an X server of its own: captures of its window, ESC typed there.
# Bochs draws its screen into the window tile by tile, 5 times a second: a
# capture is taken twice, until both are the same, not caught in between.
bochs_shot() {  # bochs_shot WINDOW FILE.png
  local i
  for i in $(seq 20); do
    import -window "$1" -crop 640x480+0+32 +repage -depth 8 "RGB:$2.a"
    import -window "$1" -crop 640x480+0+32 +repage -depth 8 "RGB:$2.b"
    if cmp -s "$2.a" "$2.b"; then
      convert -size 640x480 -depth 8 "RGB:$2.a" "PNG24:$2" && rm -f "$2.a" "$2.b"
      return
    fi
  done
  echo "no still picture in Bochs's window" >&2
  return 1
}
bochs_run() {  # bochs_run NAME vbe|cirrus|none
  local name=$1 card=$2 i shot shots=() rom=/usr/share/bochs/VGABIOS-lgpl-latest pci=""
  floppy_for "$name" || return 1
  case $card in
    cirrus) rom=/usr/share/vgabios/vgabios.cirrus.bin pci='pci: enabled=1, chipset=i440fx, slot1=cirrus' ;;
    vbe) ;;
    none) card=none ;;
  esac
  cat >"$name.bochsrc" <<EOF
megs: 16
romimage: file=/usr/share/bochs/BIOS-bochs-latest
vgaromimage: file=$rom
$pci
vga: extension=$card, update_freq=5
floppya: 1_44=$name.img, status=inserted
boot: floppy
cpu: ips=100000000
clock: sync=realtime, time0=local
port_e9_hack: enabled=1
display_library: x
log: $name.bochslog
mouse: enabled=0
speaker: enabled=0
EOF
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$name.display" 2>"$name.xvfb" &
  xvfb=$! pid=""
  trap 'kill $pid $xvfb 2>/dev/null || true' EXIT
  for _ in $(seq 100); do [ -s "$name.display" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$name.display")
  # Debian's Bochs has its debugger built in: "c" lets the machine run.
  (printf 'c\n' | exec bochs -q -f "$name.bochsrc" >"$name.dbg" 2>"$name.bochs") &
  pid=$!
  started=$(date +%s.%N)
  if [ "$card" = none ]; then
    wait_dumps "$name" 2 180 || return 1
    judge "$name" refuse "glorivant: the display's VESA BIOS has no mode 101h (640x480, 256 colours)"
    return
  fi
  wait_dumps "$name" 1 180 || return 1
  local wid
  wid=$(xdotool search --name Bochs | head -n 1)
  # The window is 640 wide in the demo's mode: its bar of buttons above the
  # screen (32 lines), its status line below.
  for i in $(seq 600); do
    [ "$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')" = 640x530 ] && break
    sleep 0.2
  done
  since "$started" >"$name.first"
  sleep 1  # the first frames
  for i in 1 2 3 4; do
    sleep 0.4
    shot=$PWD/$name-$i.png
    bochs_shot "$wid" "$shot" || return 1
    shots+=("$shot")
  done
  sleep "${FIRMWARE_SECONDS:-3}"
  xdotool windowfocus --sync "$wid" key Escape
  wait_dumps "$name" 3 60 || { xdotool key Escape; wait_dumps "$name" 3 30; } || return 1
  judge "$name" run "${shots[@]}"
}

# All at once, as many as there are processors.
slots=${FIRMWARE_SLOTS:-$(nproc)}
start() {  # start NAME FUNCTION ARGUMENT...
  while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do wait -n || true; done
  (if "${@:2}" >"$1.result" 2>&1; then echo 0; else echo 1; fi >"$1.status") &
}
PACE_LOW=69  # the PIT's 70 Hz, a frame in a hundred or so missed: TCG takes its time now and then
start std qemu_run std -vga std
start cirrus qemu_run cirrus -vga cirrus
start vmware qemu_run vmware -vga vmware
start isa486 qemu_run isa486 -machine isapc -cpu 486
PACE_LOW=20  # Bochs is slow: frames missed, never more than the display's
start bochs-vbe bochs_run bochs-vbe vbe
start bochs-cirrus bochs_run bochs-cirrus cirrus
start bochs-vga bochs_run bochs-vga none
wait

failed=0
for name in std cirrus vmware isa486 bochs-vbe bochs-cirrus bochs-vga; do
  cat "$name.result"
  [ "$(cat "$name.status" 2>/dev/null)" = 0 ] || failed=1
done
[ "$failed" = 0 ] || { echo "FAIL: the demo on PC firmware (logs in $work)" >&2; exit 1; }
echo "PC firmware: QEMU std, Cirrus, VMware, ISA 486 and Bochs VBE, Cirrus run the demo exact at the display's pace;" \
  "Bochs's plain VGA gets the refusal and status 3"
