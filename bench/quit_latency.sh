#!/usr/bin/env bash
# How long a quit takes in a window run that records, on a CPU share so
# small that the encoder cannot keep up: from SIGTERM (or ESC) to the end of
# the run (the window gone) and to the program's exit (the outputs
# finished), for a GIF, an MKV and an MP4. Needs root for the CPU share (a
# cgroup: v1's cpu controller or v2's cpu.max, whichever is here), Xvfb and
# xdotool. GLORIVANT_TEST_PICTURE_MS in the environment slows every
# picture's writing further; FORMATS="png gif" picks the outputs (png: a
# screenshot alone, no recording).
#   bench/quit_latency.sh [GLORIVANT] [PERCENT_OF_A_CORE] [RUNS] [SECONDS_BEFORE_THE_QUIT]
set -euo pipefail
bin=$(realpath "${1:-build/glorivant}")
percent=${2:-10}
runs=${3:-3}
before=${4:-5}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/glorivant-quit.XXXXXX")
group=
xvfb=
demo=
cleanup() {
  [ -z "$demo" ] || { kill -9 "$demo" 2>/dev/null; wait "$demo" 2>/dev/null; } || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  [ -z "$group" ] || rmdir "$group" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The CPU share: a cgroup of its own.
period=100000 quota=$((percent * 1000))
if [ -f /sys/fs/cgroup/cgroup.controllers ] && grep -qw cpu /sys/fs/cgroup/cgroup.controllers; then
  group=/sys/fs/cgroup/glorivant-quit-$$
  echo +cpu >/sys/fs/cgroup/cgroup.subtree_control 2>/dev/null || true
  mkdir "$group"
  echo "$quota $period" >"$group/cpu.max"
  kind="cgroup v2"
elif [ -d /sys/fs/cgroup/cpu ] && [ -w /sys/fs/cgroup/cpu ]; then
  group=/sys/fs/cgroup/cpu/glorivant-quit-$$
  mkdir "$group"
  echo "$period" >"$group/cpu.cfs_period_us"
  echo "$quota" >"$group/cpu.cfs_quota_us"
  kind="cgroup v1"
else
  echo "no cgroup with a cpu controller to write (run as root)" >&2
  exit 1
fi

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
cd "$work"

ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%s of a core (%s), %s runs each, the quit after %s s; median (and worst) in ms:\n' \
  "$percent %" "$kind" "$runs" "$before"
for how in SIGTERM ESC; do
  for format in ${FORMATS:-gif mkv mp4}; do
    : >ended.txt
    : >exited.txt
    for _ in $(seq "$runs"); do
      rm -f "out.$format"
      output=(--record "out.$format")
      [ "$format" != png ] || output=(--screenshot out.png)  # no recording: the demo's own share
      sh -c 'echo $$ >"$1/cgroup.procs"; shift; exec "$@"' sh "$group" "$bin" "${output[@]}" 2>err.txt &
      demo=$!
      timeout 30 xdotool search --sync --name '^glorivant$' >/dev/null
      sleep "$before"
      start=$(date +%s%N)
      wid=$(xdotool search --onlyvisible --name '^glorivant$' | tail -n 1)
      if [ "$how" = SIGTERM ]; then kill -TERM "$demo"; else xdotool key --window "$wid" Escape 2>/dev/null || true; fi
      while xdotool search --onlyvisible --name '^glorivant$' >/dev/null 2>&1; do :; done
      ms "$start" >>ended.txt
      wait "$demo" || true
      demo=
      ms "$start" >>exited.txt
      [ -s "out.$format" ] || { echo "$how, $format: no recording: $(cat err.txt)" >&2; exit 1; }
    done
    printf '  %-7s %-4s run ended %4s (%4s), program exited %5s (%5s), %s bytes\n' "$how" "$format" \
      "$(median <ended.txt)" "$(sort -n ended.txt | tail -n 1)" "$(median <exited.txt)" \
      "$(sort -n exited.txt | tail -n 1)" "$(wc -c <"out.$format")"
  done
done
