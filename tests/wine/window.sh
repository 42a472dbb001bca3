#!/usr/bin/env bash
# The window on Xvfb through Wine's X11 driver: 600 frames recorded, each
# refresh the next frame, and the cost of the run (the program and the
# wineserver) in CPU time against its wall time.
#   window.sh GLORIVANT.EXE GLORIVANT RECORDING_CHECK WORKDIR
display=1
source "$(dirname "$0")/common.sh"
command -v bc >/dev/null || { echo "skipped: bc is not installed"; exit 77; }

server_ticks() {  # the CPU time of this prefix's wineserver, in ticks
  local total=0 pid ticks
  for pid in $(pgrep wineserver || true); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || true)
    total=$((total + ${ticks:-0}))
  done
  echo "$total"
}
before=$(server_ticks)
/usr/bin/time -f '%U %S %e' -o time.txt wine "$exe" --frames 600 --record smooth.gif 2>demo.err ||
  fail "600 frames in a window under Wine: $(cat demo.err)"
after=$(server_ticks)
"$check" smooth.gif --strict >check.txt || fail "the window's recording: $(tail -n 3 check.txt)"
read -r user sys wall <time.txt
ticks=$(getconf CLK_TCK)
share=$(echo "scale=3; ($user + $sys + ($after - $before) / $ticks) / $wall" | bc)
echo "window under Wine: $(tail -n 1 check.txt); ${user}s user ${sys}s system" \
  "(and the wineserver's $(((after - before) * 100 / ticks)) cs) in ${wall}s: $(echo "$share * 100" | bc | cut -d. -f1) % of a core"
[ "$(echo "$share < 0.25" | bc)" = 1 ] || fail "the window run took $share of a core: a busy wait?"
