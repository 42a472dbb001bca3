#!/usr/bin/env bash
# Pixels: headless screenshots of frames 1, 52, 141, 142 and 377, with every
# renderer, and the loop's GIF byte for byte the Linux build's (a PNG's
# signature holds \r\n and \x1a: text mode anywhere would show here).
#   pixels.sh GLORIVANT.EXE GLORIVANT RECORDING_CHECK WORKDIR
source "$(dirname "$0")/common.sh"

for frames in 1 52 141 142 377; do
  win --headless --frames "$frames" --screenshot "w$frames.png" || fail "frame $frames under Wine"
  "$linux" --headless --frames "$frames" --screenshot "l$frames.png"
  cmp -s "w$frames.png" "l$frames.png" || fail "frame $frames differs from the Linux build's"
done
for renderer in reference double vector avx2 table; do
  win --headless --frames 377 --renderer "$renderer" --screenshot "r-$renderer.png" ||
    fail "--renderer $renderer under Wine"
  cmp -s "r-$renderer.png" l377.png || fail "--renderer $renderer differs from the Linux build's"
done
win --headless --loop --record wloop.gif || fail "the loop under Wine"
"$linux" --headless --loop --record lloop.gif
cmp -s wloop.gif lloop.gif || fail "the loop's GIF differs from the Linux build's"
echo "frames 1, 52, 141, 142, 377 (every renderer) and the loop: byte for byte the Linux build's"
