#!/bin/sh
# Frames per second of the program itself, headless, with and without a
# recording: the median of RUNS runs of FRAMES frames.
#   bench/throughput.sh [GLORIVANT] [FRAMES] [RUNS]
set -eu
bin=${1:-build/glorivant}
frames=${2:-100000}
runs=${3:-3}
gif=$(mktemp "${TMPDIR:-/tmp}/glorivant-throughput.XXXXXX.gif")
trap 'rm -f "$gif"' EXIT
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
measure() {  # measure EXTRA-OPTIONS...
    for _ in $(seq "$runs"); do
        start=$(date +%s.%N)
        "$bin" --headless --frames "$frames" "$@"
        end=$(date +%s.%N)
        awk "BEGIN { print $frames / ($end - $start) }"
    done | median
}
plain=$(measure)
recorded=$(measure --record "$gif")
printf 'headless, %s frames, median of %s runs:\n' "$frames" "$runs"
printf '  without --record: %.0f frames/s\n' "$plain"
printf '  with --record:    %.0f frames/s (GIF of %s bytes)\n' "$recorded" "$(wc -c <"$gif")"
