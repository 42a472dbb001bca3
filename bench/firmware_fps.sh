#!/usr/bin/env bash
# The DOS build's frame rate on PC firmware, in DOS time (FRAMES.COM in the
# guest), and the time from power-on to its first frame: the test on
# firmware (tests/firmware_run.sh) with one emulator at a time and SECONDS
# of running after its captures (20).
#   bench/firmware_fps.sh DOS_BUILD_FOLDER DOS_CAPTURE_CHECK FLOPPY [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/firmware-fps.XXXXXX")
trap 'rm -rf "$work"' EXIT
FIRMWARE_SLOTS=1 FIRMWARE_SECONDS=${4:-20} "$here/../tests/firmware_run.sh" "$1" "$2" "$3" "$work/runs"
