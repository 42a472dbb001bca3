#!/bin/sh
# What the window costs under Wine: glorivant.exe in a window on an Xvfb
# screen of 1920x1200 for SECONDS (at 59.94 Hz), at --scale SCALE, in a Wine
# prefix of its own. The program's CPU time from its own accounting
# (/usr/bin/time), the wineserver's and the prefix's other processes'
# (the desktop, services) from /proc, each over the run's wall time.
#   bench/wine_window_cpu.sh [GLORIVANT.EXE] [SCALE] [SECONDS]
# With GLORIVANT_PERF=1 the program runs under `perf record` (perf.data in
# the work folder, which is then kept and named).
set -eu
exe=$(readlink -f "${1:-build/windows/glorivant.exe}")
scale=${2:-2}
seconds=${3:-60}
frames=$(echo "$seconds * 59.94 / 1" | bc)
work=$(mktemp -d "${TMPDIR:-/tmp}/glorivant-wine-window.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all HOME=$work/home TMPDIR=$work/tmp
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d"
unset WAYLAND_DISPLAY XDG_RUNTIME_DIR
mkdir -p "$work/home" "$work/tmp"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display.txt" 2>"$work/xvfb.log" &
xvfb=$!
keep=${GLORIVANT_PERF:-0}
trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true; [ "$keep" = 1 ] || rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display.txt" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display.txt")
wine "$exe" --version >/dev/null 2>&1  # the prefix made, its processes up

ticks() {  # the CPU time of this prefix's processes, in ticks: wineserver | other
  for pid in $(pgrep -u "$(id -u)" . || true); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    name=$({ cat "/proc/$pid/comm"; } 2>/dev/null || true)
    t=$({ awk '{ print $14 + $15 }' "/proc/$pid/stat"; } 2>/dev/null || echo 0)
    case $name in wineserver*) echo "server $t" ;; Xvfb) continue ;; *) echo "other $t" ;; esac
    [ -z "${GLORIVANT_LIST:-}" ] || echo "$name $t" >>"$work/processes.txt"
  done | awk '{ s[$1] += $2 } END { print s["server"] + 0, s["other"] + 0 }'
}
wineserver -p 600 || true
set -- $(ticks)
server0=$1 other0=$2
run="wine $exe --scale $scale --frames $frames"
[ "$keep" = 1 ] && run="perf record -g -o $work/perf.data -- $run"
/usr/bin/time -f '%U %S %e' -o "$work/time.txt" $run >/dev/null 2>"$work/err.txt" ||
  { cat "$work/err.txt" >&2; exit 1; }
set -- $(ticks)
server1=$1 other1=$2
read -r user sys wall <"$work/time.txt"
hz=$(getconf CLK_TCK)
pct() { echo "scale=2; 100 * ($1) / $wall" | bc; }
echo "scale $scale, $frames frames in ${wall} s (load: $(uptime | sed 's/.*load average: //'))"
echo "  program     $(pct "$user + $sys") % of a core (${user} s user, ${sys} s system)"
echo "  wineserver  $(pct "($server1 - $server0) / $hz") %"
echo "  the rest    $(pct "($other1 - $other0) / $hz") % (the prefix's other processes)"
[ -z "${GLORIVANT_LIST:-}" ] || cat "$work/processes.txt"
[ "$keep" = 1 ] && echo "  perf data:  $work/perf.data"
exit 0
