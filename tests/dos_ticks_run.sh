#!/usr/bin/env bash
# Every IRQ 0 reaches the BIOS once, however the timer's interrupts fall
# in the extender's mode switches: TICKTEST.EXE (dos/tick_test.cpp) on the
# FreeDOS floppy in QEMU (TCG, SeaBIOS), 24 BIOS ticks of real-mode calls
# back to back, timed apart by the PIT's counter 2. Under -icount the
# interrupts fall where the instruction count puts them: the same run
# every time, with the machine's clock at 62.5 M instructions a second, and
# at 31.25 M, where they fall elsewhere in the calls (some 290 instructions
# each, a call: 24 ticks are 280,000 and 140,000 calls).
#   dos_ticks_run.sh DOS_BUILD_FOLDER FLOPPY WORKDIR
set -euo pipefail
dos=$(realpath "$1") floppy=$2 work=$3
for tool in qemu-system-i386 mcopy; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -f "$dos/TICKTEST.EXE" ] || { echo "skipped: no $dos/TICKTEST.EXE (configure the DOS build first)"; exit 77; }
[ -f "$floppy" ] || { echo "skipped: no $floppy"; exit 77; }
rm -rf "$work" && mkdir -p "$work" && cd "$work"
export MTOOLS_SKIP_CHECK=1
fail() { echo "FAIL: $*" >&2; exit 1; }
pid=""
trap 'kill $pid 2>/dev/null || true' EXIT

# Its line on standard output too, shown after its status by TYPE, and the
# screen then written to the debug port by SCREEN.COM ("END" last).
printf '%s\r\n' '@ECHO OFF' 'TICKTEST >OUT.TXT' 'ECHO RC=%ERRORLEVEL%' 'TYPE OUT.TXT' SCREEN >autoexec.bat
for icount in shift=4 shift=5; do
  name=run-${icount#shift=}
  cp "$floppy" "$name.img" && chmod u+w "$name.img"
  mcopy -o -i "$name.img" "$dos/TICKTEST.EXE" "$dos/SCREEN.COM" ::/ && mcopy -o -i "$name.img" autoexec.bat ::/AUTOEXEC.BAT
  qemu-system-i386 -accel tcg -icount "$icount,sleep=off" -m 16 -drive "file=$name.img,if=floppy,format=raw" \
    -boot a -display none -monitor none -debugcon "file:$name.dbg" >"$name.qemu" 2>&1 &
  pid=$!
  for _ in $(seq 1200); do  # up to 2 minutes
    grep -q '^END' "$name.dbg" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  line=$(tr -d '\r' <"$name.dbg" | grep -m1 '^TICKTEST') || fail "$icount: TICKTEST.EXE gave no count: $(cat "$name.qemu")"
  echo "$icount: $line"
  [[ $line =~ ^TICKTEST\ ([0-9]+)\ ticks,\ ([0-9]+)\ periods\ of\ counter\ 2,\ largest\ step\ ([0-9]+),\ ([0-9]+)\ calls$ ]] ||
    fail "$icount: not a count: $line"
  ticks=${BASH_REMATCH[1]} periods=${BASH_REMATCH[2]} step=${BASH_REMATCH[3]} calls=${BASH_REMATCH[4]}
  [ "$step" = 1 ] || fail "$icount: the BIOS's tick count stepped by $step between two calls"
  [ "$ticks" -ge "$periods" ] && [ "$ticks" -le $((periods + 1)) ] ||
    fail "$icount: $ticks ticks in $periods periods of the PIT"
  [ "$calls" -ge 50000 ] || fail "$icount: only $calls calls: too few mode switches to tell"
  # The screen: the status, then the same line from standard output.
  screen=$(tr -d '\r' <"$name.dbg" | sed -n '/^MODE /,/^FONT/p')
  grep -xF -A1 'RC=0' <<<"$screen" | tail -n 1 | grep -qxF "$line" ||
    fail "$icount: not status 0 and the line on standard output:
$screen"
done
echo "every IRQ 0 once: the BIOS's ticks keep to the PIT through the mode switches"
