#!/usr/bin/env bash
# The DOS build counted strictly: QEMU (TCG) with -icount shift=N,sleep=on,
# where guest time advances 2^N ns an instruction and every element of a
# rep is an instruction, so a guest second is 10^9 / 2^N instructions
# (shift 4: 62.5 M, 5: 31.25 M, 6: 15.6 M; a 486DX2-66 does some 25-35 M).
# On the FreeDOS floppy, for each shift: PRESLOG.COM logs the PIT time of
# every presentation, GLORIVAN.EXE runs CYCLES whole cycles of the motion
# (236 frames each, from frame 142); then frames per guest second over
# those cycles and the refreshes each frame took (one refresh: 1/70 s of
# the PIT, the retrace the program makes where QEMU's VGA does not time
# one). Then, at shift 0 (one instruction a nanosecond), PHASES.EXE times a
# frame's parts on the PIT: their instructions, average and heaviest, to
# one PIT clock (838 instructions).
#   bench/dos_icount.sh DOS_BUILD_FOLDER FLOPPY [SHIFT...]   (default 4 5 6)
# ICOUNT_MACHINE: the QEMU arguments of the machine ("-M pc -vga std"; for
# example "-M isapc -cpu 486" or "-M pc -vga cirrus"); ICOUNT_CYCLES (3).
set -euo pipefail
dos=$(realpath "$1") floppy=$(realpath "$2")
shift 2
shifts=("$@")
[ ${#shifts[@]} -gt 0 ] || shifts=(4 5 6)
machine=${ICOUNT_MACHINE:--M pc -vga std}
cycles=${ICOUNT_CYCLES:-3}
for tool in qemu-system-i386 mcopy socat od; do
  command -v "$tool" >/dev/null || { echo "dos_icount.sh: $tool is not installed" >&2; exit 2; }
done
for file in GLORIVAN.EXE PHASES.EXE PRESLOG.COM SCREEN.COM; do
  [ -f "$dos/$file" ] || { echo "dos_icount.sh: no $dos/$file" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/dos-icount.XXXXXX")
pid=""
cleanup() { [ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
export MTOOLS_SKIP_CHECK=1

boot() {  # boot NAME SHIFT AUTOEXEC-LINE...: QEMU in the background, $pid
  local name=$1 shift=$2
  cp "$floppy" "$work/$name.img" && chmod u+w "$work/$name.img"
  printf '%s\r\n' '@ECHO OFF' "${@:3}" >"$work/$name.bat"
  mcopy -o -i "$work/$name.img" "$dos/GLORIVAN.EXE" "$dos/PHASES.EXE" "$dos/PRESLOG.COM" "$dos/SCREEN.COM" ::/
  mcopy -o -i "$work/$name.img" "$work/$name.bat" ::/AUTOEXEC.BAT
  # shellcheck disable=SC2086
  qemu-system-i386 -accel tcg -icount "shift=$shift,sleep=on" -m 16 $machine \
    -drive "file=$work/$name.img,if=floppy,format=raw" -boot a -display none \
    -monitor "unix:$work/$name.sock,server,nowait" -debugcon "file:$work/$name.dbg" >"$work/$name.qemu" 2>&1 &
  pid=$!
}
monitor() { socat - "UNIX-CONNECT:$work/$1.sock" >/dev/null <<<"$2" || true; }
stop() { monitor "$1" quit; wait "$pid" 2>/dev/null || true; pid=""; }

# The presentations: the title (0), then frame k at presentation k.
records=$((1 + 141 + 236 * cycles + 1))
for shift in "${shifts[@]}"; do
  name=rate$shift
  boot "$name" "$shift" PRESLOG GLORIVAN
  for _ in $(seq 3000); do  # up to 10 minutes
    [ "$(stat -c %s "$work/$name.dbg" 2>/dev/null || echo 0)" -ge $((6 * records)) ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  monitor "$name" "sendkey esc"
  sleep 1
  stop "$name"
  od -An -v -tu1 -w6 "$work/$name.dbg" | awk -v shift="$shift" -v cycles="$cycles" -v machine="$machine" '
    $1 != 80 { bad++; next }
    { mode = int($2 / 2) % 4; count = $3 + 256 * $4; if (count == 0) count = 65536
      clocks = 65536 - count
      if (mode == 3) clocks = int(clocks / 2) + ($2 >= 128 ? 0 : 32768)
      t = ($5 + 256 * $6) * 65536 + clocks
      if (n > 0 && t < last) t += 65536
      time[n++] = t; last = t }
    END {
      if (bad || n < 142 + 236 * cycles + 1) { printf "shift %d: %d presentations logged, %d bad\n", shift, n, bad > "/dev/stderr"; exit 1 }
      refresh = 1193182 / 70
      for (k = 143; k <= 142 + 236 * cycles; k++) {
        r = int((time[k] - time[k - 1]) / refresh + 0.5); fit[r > 3 ? 3 : r]++ }
      seconds = (time[142 + 236 * cycles] - time[142]) / 1193182
      frames = 236 * cycles
      printf "shift %d (%.2f M instructions a second), %s: %.3f frames/s over %d whole cycles; refreshes a frame: 1: %d (%.0f %%), 2: %d, 3 or more: %d\n",
        shift, 1000 / 2 ^ shift, machine, frames / seconds, cycles, fit[1], 100 * fit[1] / frames, fit[2], fit[3] }'
done

# The parts, at shift 0: PIT clocks x 838.095 instructions.
boot phases 0 'PHASES >PHASES.TXT' SCREEN
for _ in $(seq 3000); do
  grep -q END "$work/phases.dbg" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
stop phases
mcopy -o -i "$work/phases.img" ::/PHASES.TXT "$work/phases.txt"
lines=$(tr -d '\r' <"$work/phases.txt" | grep -c .)
[ "$lines" = 236 ] || { echo "dos_icount.sh: PHASES.EXE gave $lines frames of 236" >&2; exit 1; }
tr -d '\r' <"$work/phases.txt" | awk -v machine="$machine" '
  { work = 0
    for (i = 2; i <= 5; i++) { v = $i * 1e9 / 1193182; sum[i] += v; if (v > most[i]) { most[i] = v; at[i] = $1 } work += v }
    sum[6] += work; if (work > most[6]) { most[6] = work; at[6] = $1 } }
  END {
    split("- clear field present poll frame", name, " ")
    printf "instructions a frame, strictly counted (%s, shift 0), the cycle (frames 142-377):\n", machine
    for (i = 2; i <= 6; i++) printf "  %-8s average %8.0f  heaviest %8.0f (frame %d)\n", name[i], sum[i] / NR, most[i], at[i]
    printf "  every frame in one 70 Hz refresh needs %.2f M instructions a second\n", most[6] * 70 / 1e6 }'
