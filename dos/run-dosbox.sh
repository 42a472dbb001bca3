#!/usr/bin/env bash
# Watch the DOS build in DOSBox:  dos/run-dosbox.sh [FOLDER WITH GLORIVAN.EXE] [CYCLES]
# Mounts the folder as C:, runs the demo (ESC ends it) and leaves DOSBox with
# it. CYCLES is DOSBox's cpu setting: "max" (default), or e.g. "fixed 20000"
# for a 486-class machine.
set -euo pipefail
. "$(dirname "$0")/dosbox-conf.sh"
dir=$(cd "${1:-build/dos}" && pwd)
cycles=${2:-max}
[ -f "$dir/GLORIVAN.EXE" ] || { echo "run-dosbox.sh: no GLORIVAN.EXE in $dir (cmake --build build makes build/dos/GLORIVAN.EXE)" >&2; exit 2; }
command -v dosbox >/dev/null || { echo "run-dosbox.sh: DOSBox is not installed (apt-get install dosbox)" >&2; exit 2; }
conf=$(mktemp "${TMPDIR:-/tmp}/glorivant-dosbox.XXXXXX")
trap 'rm -f "$conf"' EXIT
dosbox_conf "$cycles" "$dir" "" GLORIVAN.EXE exit >"$conf"
dosbox -conf "$conf"
