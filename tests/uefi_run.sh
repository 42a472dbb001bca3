#!/usr/bin/env bash
# The UEFI build on UEFI firmware: OVMF (Debian's ovmf, ovmf-ia32) in QEMU
# TCG, booting the USB stick's image as a user writes it. On the std, virtio,
# Cirrus and ramfb displays (framebuffers), on virtio-gpu (Blt alone), on a
# GOP with no 640x480 (ONEMODE.EFI, loaded by the shell first: the picture
# centred at the largest whole scale) and on the 32-bit firmware: captures
# of the screen (QEMU's monitor) that must be whole frames of the host build
# or a frame torn between two, the lettering in our own font; keys other
# than ESC change nothing; the pace over 10 s within 1 % of the VGA's
# 59.94 Hz; ESC gives success (the firmware's boot menu comes next; in the
# shell, startup.nsh prints the status). Secure Boot: with Debian's
# snakeoil key enrolled, the unsigned program is refused and the signed one
# runs.
#   uefi_run.sh UEFI_BUILD_FOLDER DOS_CAPTURE_CHECK WORKDIR
# UEFI_SLOTS runs that many at once (4); UEFI_ONLY="NAME..." those alone.
set -euo pipefail
uefi=$(realpath "$1") check=$(realpath "$2") work=$3
for tool in qemu-system-x86_64 qemu-system-i386 socat identify convert mcopy sbsign sbverify openssl; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
ovmf=/usr/share/ovmf/OVMF.fd ovmf_dir=/usr/share/OVMF
for file in $ovmf $ovmf_dir/OVMF32_CODE_4M.secboot.fd $ovmf_dir/OVMF32_VARS_4M.fd \
  $ovmf_dir/OVMF_CODE_4M.snakeoil.fd $ovmf_dir/OVMF_VARS_4M.snakeoil.fd /usr/share/ovmf/PkKek-1-snakeoil.key; do
  [ -f "$file" ] || { echo "skipped: no $file (Debian: ovmf, ovmf-ia32)"; exit 77; }
done
for file in glorivant-uefi.img unsigned/BOOTX64.EFI ONEMODE.EFI rom_font_out; do
  [ -f "$uefi/$file" ] || { echo "skipped: no $uefi/$file"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work" && cd "$work"
export MTOOLS_SKIP_CHECK=1
"$uefi/rom_font_out" --hex font.hex
PART=32K  # the image's partition (uefi/image.sh)
RATE=59.94 PERIOD=236  # the display; the demo's motion repeats frames 142 to 377

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }  # user and system time, in clock ticks
monitor() { socat - "UNIX-CONNECT:$1.sock" 2>/dev/null <<<"$2" >/dev/null; }
now() { date +%s.%N; }
since() { awk -v from="$1" -v now="$(now)" 'BEGIN { printf "%.2f\n", now - from }'; }

# shot NAME FILE: a screendump, whole on disk, taken with the machine
# stopped: QEMU writes the PNG straight from the guest's framebuffer, and
# the guest would go on drawing while it does. Stopped, the guest's clock
# stands too: STOPPED and RESUMED say when it stopped and went on.
shot() {
  rm -f "$2"
  monitor "$1" stop
  STOPPED=$(now)
  monitor "$1" "screendump $2 -f png"
  for _ in $(seq 100); do identify "$2" >/dev/null 2>&1 && break; sleep 0.05; done
  monitor "$1" cont
  RESUMED=$(now)
  identify "$2" >/dev/null 2>&1 || { echo "$1: no screendump" >&2; return 1; }
}

# picture FILE WxH SCALE LEFT TOP OUT: the 640x480 picture out of a
# screendump of the whole screen: the size the display must have, black
# around the picture, each picture pixel a SCALE x SCALE square (a tear
# may cross one square's rows), and the picture at one screen pixel each.
picture() {
  local file=$1 size=$2 scale=$3 left=$4 top=$5 out=$6 w h
  [ "$(identify -format '%wx%h' "$file")" = "$size" ] ||
    { echo "$file: the screen is $(identify -format '%wx%h' "$file"), not the demo's $size" >&2; return 1; }
  w=$((640 * scale)) h=$((480 * scale))
  convert "$file" -crop "${w}x$h+$left+$top" +repage -sample "640x480!" "PNG24:$out"
  [ "$scale" = 1 ] && return 0
  local sw=${size%x*} sh=${size#*x} differ
  differ=$(convert "$file" -crop "${w}x$h+$left+$top" +repage "$out" -sample "${w}x$h!" \
    -metric AE -compare -format '%[distortion]' info: 2>/dev/null) || true
  [ "${differ%.*}" -le "$w" ] || { echo "$file: $differ pixels not in squares of $scale" >&2; return 1; }
  # Black above and below (the picture fills the width here, or is centred in it).
  [ "$(convert "$file" -crop "${sw}x$top+0+0" +repage -format '%[fx:maxima]' info:)" = 0 ] &&
    [ "$(convert "$file" -crop "${sw}x$((sh - top - h))+0+$((top + h))" +repage -format '%[fx:maxima]' info:)" = 0 ] ||
    { echo "$file: not black around the picture" >&2; return 1; }
}

# lettered FILE: the title's first letter there, in the lettering's white.
lettered() { [ "$(convert "$1" -crop 16x16+50+420 +repage -format '%[fx:maxima]' info: 2>/dev/null)" = 1 ]; }

# The frames between two captures, t seconds apart, where the demo's motion
# repeats every PERIOD frames (the first leg's last ones too): of the counts
# the two frames allow, the one nearest the display's rate.
frames_between() {
  awk -v a="$1" -v b="$2" -v t="$3" -v rate="$RATE" -v p="$PERIOD" 'BEGIN {
      want = rate * t; d = b - a
      while (d < want - p / 2) d += p
      while (d > want + p / 2) d -= p
      print d }'
}

# run NAME SYSTEM QEMU-ARGUMENT...: the image in QEMU, until the picture
# shows, captures, keys, the pace, ESC, and what the firmware did then.
# Per run: SIZE SCALE LEFT TOP the screen and the picture on it; SHELL_RUN=1
# when the shell runs the program (startup.nsh) and prints its status.
run() {
  local name=$1 system=$2 i started first booted t0 shots=()
  shift 2
  started=$(now)
  "$system" -accel tcg "$@" -display none -monitor "unix:$name.sock,server,nowait" \
    -serial "file:$name.serial" -nic none -no-reboot >"$name.qemu" 2>&1 &
  local pid=$!
  trap 'kill $pid 2>/dev/null || true' RETURN
  # The firmware's boot, left alone (a screendump stops the machine), until
  # it starts the program (or the shell that does); then until the picture
  # is up, looked at without stopping the machine.
  for i in $(seq 2400); do
    grep -aq 'BdsDxe: starting' "$name.serial" 2>/dev/null && break
    kill -0 $pid 2>/dev/null || { echo "$name: QEMU ended:" >&2; cat "$name.qemu" >&2; return 1; }
    sleep 0.05
  done
  booted=$(since "$started")
  for i in $(seq 1200); do
    rm -f "$name-screen.png"
    monitor "$name" "screendump $PWD/$name-screen.png -f png"
    for _ in $(seq 40); do identify "$name-screen.png" >/dev/null 2>&1 && break; sleep 0.02; done
    picture "$name-screen.png" "$SIZE" "$SCALE" "$LEFT" "$TOP" "$name-first.png" 2>/dev/null &&
      lettered "$name-first.png" && break
    kill -0 $pid 2>/dev/null || { echo "$name: QEMU ended:" >&2; cat "$name.qemu" >&2; return 1; }
    sleep 0.05
  done
  first=$(since "$started")
  lettered "$name-first.png" 2>/dev/null || { echo "$name: no picture" >&2; return 1; }
  for i in 1 2 3 4 5 6; do
    sleep 0.3
    # Other keys, which the demo reads and ignores (the shell, not the
    # demo, would take Ctrl+C as the end of startup.nsh).
    [ "$i" = 4 ] && for key in a spc up f1 ret kp_5 $([ "${SHELL_RUN:-0}" = 1 ] || echo ctrl-c); do
      monitor "$name" "sendkey $key"
    done
    shot "$name" "$PWD/$name-screen-$i.png" || return 1
    t0=$RESUMED
    picture "$name-screen-$i.png" "$SIZE" "$SCALE" "$LEFT" "$TOP" "$name-$i.png" || return 1
    shots+=("$name-$i.png")
  done
  # The pace: from the last capture on, one a second for 10 s of the
  # guest's time (each count of frames between two is then plain: the
  # motion repeats only every 236), and how much of a processor QEMU had
  # meanwhile (the guest spins between frames: all of one, unless the host
  # took it away).
  local cpu0 cpu1 seconds=0 frames=0 at=$t0 was f step
  cpu0=$(cpu_ticks $pid)
  was=$("$check" --font font.hex "$name-6.png" | grep -o 'frame [0-9]*' | head -n 1 | cut -d' ' -f2)
  for i in $(seq 10); do
    sleep 1
    shot "$name" "$PWD/$name-screen-pace.png" || return 1
    step=$(awk -v a="$at" -v b="$STOPPED" 'BEGIN { printf "%.3f", b - a }')
    at=$RESUMED
    picture "$name-screen-pace.png" "$SIZE" "$SCALE" "$LEFT" "$TOP" "$name-pace-$i.png" || return 1
    f=$("$check" --font font.hex "$name-pace-$i.png" | grep -o 'frame [0-9]*' | head -n 1 | cut -d' ' -f2) ||
      { echo "$name: $name-pace-$i.png is not one of the demo's frames" >&2; return 1; }
    frames=$((frames + $(frames_between "$was" "$f" "$step")))
    seconds=$(awk -v s="$seconds" -v t="$step" 'BEGIN { printf "%.3f", s + t }')
    was=$f
  done
  cpu1=$(cpu_ticks $pid)
  cp "$name-pace-10.png" "$name-last.png"
  monitor "$name" "sendkey esc"
  "$check" --font font.hex "${shots[@]}" "$name-last.png" >"$name.check" 2>&1 ||
    { echo "$name: the captures are not the demo's frames:" >&2; cat "$name.check" >&2; return 1; }
  # What the firmware does after the program: the boot menu (its front
  # page) when it returned success; the shell's line with the status.
  for i in $(seq 300); do
    if [ "${SHELL_RUN:-0}" = 1 ]; then
      grep -aq 'RC=' "$name.serial" && break
    else
      grep -aq '"UiApp"' "$name.serial" && break
    fi
    sleep 0.2
  done
  if [ "${SHELL_RUN:-0}" = 1 ]; then
    grep -aq 'RC=0x0' "$name.serial" ||
      { echo "$name: not status 0 after ESC: $(grep -ao 'RC=[^ ]*' "$name.serial")" >&2; return 1; }
  else
    grep -aq '"UiApp"' "$name.serial" && ! grep -aq 'failed to start' "$name.serial" ||
      { echo "$name: the firmware's boot menu did not come back after ESC" >&2; return 1; }
  fi
  monitor "$name" quit
  awk -v name="$name" -v n=${#shots[@]} -v frames="$frames" -v t="$seconds" -v rate="$RATE" -v first="$first" \
    -v booted="$booted" -v share="$(awk -v a="$cpu0" -v b="$cpu1" -v hz="$(getconf CLK_TCK)" -v t="$seconds" \
      'BEGIN { printf "%.2f", (b - a) / hz / t }')" 'BEGIN { fps = frames / t
      printf "%s: picture after %s s (the firmware started the program after %s s), %d captures are frames, " \
        "%d frames in %.2f s: %.2f a second (QEMU had %d %% of a processor); ESC gives success\n",
        name, first, booted, n + 1, frames, t, fps, share * 100
      # Faster is always wrong. Slower is wrong only where the guest had its
      # processor: a busy host takes it away, and frames with it.
      if (fps > rate * 1.01 || (fps < rate * 0.99 && share >= 0.97)) {
        printf "%s: not the display'"'"'s %s Hz within 1 %%\n", name, rate > "/dev/stderr"; exit 1 }
      if (fps < rate * 0.99)
        printf "%s: the host was too busy to tell a pace too slow (%d %% of a processor)\n", name, share * 100 }'
}

# The image as written, on a USB stick.
usb() { echo "-drive if=none,id=stick,format=raw,snapshot=on,file=$1 -device qemu-xhci -device usb-storage,drive=stick"; }
image=$uefi/glorivant-uefi.img

# The shell's case: the program and ONEMODE.EFI on a stick with no
# \EFI\BOOT (the firmware goes on to its shell), started by startup.nsh.
cp "$image" shell.img && chmod u+w shell.img
mdeltree -i "shell.img@@$PART" ::/EFI
mcopy -i "shell.img@@$PART" "$uefi/unsigned/BOOTX64.EFI" ::/GLORIV.EFI
mcopy -i "shell.img@@$PART" "$uefi/ONEMODE.EFI" ::/ONEMODE.EFI
printf '%s\r\n' '@echo -off' 'fs0:' 'load ONEMODE.EFI' 'GLORIV.EFI' 'echo "RC=%lasterror%"' >startup.nsh
mcopy -i "shell.img@@$PART" startup.nsh ::/

# Secure Boot: the firmware with Debian's snakeoil key in PK, KEK and db;
# its private key has the password "snakeoil", which sbsign cannot take.
cert=/usr/share/ovmf/PkKek-1-snakeoil.pem
openssl pkey -in /usr/share/ovmf/PkKek-1-snakeoil.key -passin pass:snakeoil -out snakeoil.key
sbsign --key snakeoil.key --cert "$cert" --output signed.efi "$uefi/unsigned/BOOTX64.EFI" 2>sbsign.log
sbverify --cert "$cert" signed.efi >>sbsign.log 2>&1
cp "$image" signed.img && chmod u+w signed.img
mcopy -o -i "signed.img@@$PART" signed.efi ::/EFI/BOOT/BOOTX64.EFI
cp "$image" unsigned.img && chmod u+w unsigned.img  # whether or not the build signed its own
mcopy -o -i "unsigned.img@@$PART" "$uefi/unsigned/BOOTX64.EFI" ::/EFI/BOOT/BOOTX64.EFI
secure() {  # secure NAME VARS: the secure-boot firmware, its own copy of VARS
  cp "$2" "$1.vars" && chmod u+w "$1.vars"
  echo "-machine q35,smm=on -global driver=cfi.pflash01,property=secure,value=on" \
    "-drive if=pflash,format=raw,unit=0,readonly=on,file=$ovmf_dir/OVMF_CODE_4M.snakeoil.fd" \
    "-drive if=pflash,format=raw,unit=1,file=$1.vars"
}
refused() {  # refused NAME: the unsigned program on the secure firmware
  local name=$1 i
  qemu-system-x86_64 -accel tcg -m 256 $(secure "$name" $ovmf_dir/OVMF_VARS_4M.snakeoil.fd) $(usb unsigned.img) -nic none \
    -display none -serial "file:$name.serial" -monitor "unix:$name.sock,server,nowait" >"$name.qemu" 2>&1 &
  local pid=$!
  trap 'kill $pid 2>/dev/null || true' RETURN
  for i in $(seq 600); do
    grep -aq 'Access Denied' "$name.serial" 2>/dev/null && break
    sleep 0.2
  done
  monitor "$name" quit
  grep -aq 'Access Denied' "$name.serial" ||
    { echo "$name: the unsigned program was not refused" >&2; return 1; }
  echo "$name: the unsigned program is refused: $(grep -ao 'failed to load Boot[0-9]*' "$name.serial" | head -n 1 | cut -d' ' -f4)" \
    "... Access Denied"
}

slots=${UEFI_SLOTS:-4}  # each QEMU wants a processor to itself for the pace
names=()
start() {  # start NAME FUNCTION ARGUMENT... (UEFI_ONLY="NAME...": those alone)
  [ -z "${UEFI_ONLY:-}" ] || [[ " $UEFI_ONLY " == *" $1 "* ]] || return 0
  while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do wait -n || true; done
  names+=("$1")
  (if "${@:2}" >"$1.result" 2>&1; then echo 0; else echo 1; fi >"$1.status") &
}
x64="qemu-system-x86_64 -m 256 -bios $ovmf"
SIZE=640x480 SCALE=1 LEFT=0 TOP=0
start std run std $x64 -vga std $(usb "$image")
start virtio run virtio $x64 -vga virtio $(usb "$image")
start cirrus run cirrus $x64 -vga cirrus $(usb "$image")
start ramfb run ramfb $x64 -vga none -device ramfb $(usb "$image")
start blt-only run blt-only $x64 -vga none -device virtio-gpu-pci $(usb "$image")
cp $ovmf_dir/OVMF32_VARS_4M.fd ia32.vars && chmod u+w ia32.vars
start ia32 run ia32 qemu-system-i386 -m 256 -machine q35,smm=on -global driver=cfi.pflash01,property=secure,value=on \
  -drive if=pflash,format=raw,unit=0,readonly=on,file=$ovmf_dir/OVMF32_CODE_4M.secboot.fd \
  -drive if=pflash,format=raw,unit=1,file=ia32.vars -vga std $(usb "$image")
start secure-signed run secure-signed qemu-system-x86_64 -m 256 $(secure secure-signed $ovmf_dir/OVMF_VARS_4M.snakeoil.fd) \
  -vga std $(usb signed.img)
start secure-unsigned refused secure-unsigned
SIZE=1280x1024 SCALE=2 LEFT=0 TOP=32 SHELL_RUN=1
start one-mode run one-mode $x64 -vga std $(usb shell.img)
wait

failed=0
for name in "${names[@]}"; do
  cat "$name.result"
  [ "$(cat "$name.status" 2>/dev/null)" = 0 ] || failed=1
done
[ "$failed" = 0 ] || { echo "FAIL: the demo on UEFI firmware (logs in $work)" >&2; exit 1; }
echo "UEFI firmware: std, virtio, Cirrus, ramfb, Blt-only virtio-gpu, one 1280x1024 mode and ia32 run the demo" \
  "exact at the display's pace, and ESC gives success; Secure Boot refuses the unsigned program and runs the signed one"
