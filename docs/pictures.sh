#!/usr/bin/env bash
# Remakes the pictures in docs/ (cmake --build build --target docs_pictures):
#   frame52.png    the README's: the headless run's screenshot after frame 52
#   loop.gif       docs/running.md's: one cycle of the motion, looping
#   web.png        docs/web.md's: the page in Chromium after ?frames=52
#                  (1300x1030), taken by web/test/page_test.js
#   web-phone.png  the same on a phone held sideways (844x390 CSS pixels at
#                  3 device pixels to one), halved to 1266x585
# Each is made in WORKDIR and put in place whole; the web pictures need the
# web build, web/test's npm packages (npm ci --prefix web/test), Chromium
# and ImageMagick, and are left as they are, with a message, without them.
#   pictures.sh GLORIVANT SITE_DIR WORKDIR
set -euo pipefail
glorivant=$1 site=$2 work=$3
docs=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"

"$glorivant" --headless --frames 52 --screenshot "$work/frame52.png"
"$glorivant" --headless --loop --record "$work/loop.gif"
mv "$work/frame52.png" "$work/loop.gif" "$docs/"
echo "made docs/frame52.png, docs/loop.gif"

tests=$docs/../web/test
if [ -z "$site" ] || [ ! -f "$site/glorivant.wasm" ]; then
  echo "web.png, web-phone.png left as they are: no web build (apt-get install emscripten)"
  exit 0
fi
for tool in node chromium convert; do
  command -v "$tool" >/dev/null || { echo "web.png, web-phone.png left as they are: no $tool"; exit 0; }
done
[ -d "$tests/node_modules/puppeteer-core" ] ||
  { echo "web.png, web-phone.png left as they are: npm ci --prefix web/test"; exit 0; }
GLORIVANT_WEB_SCREENSHOT=$work/web.png GLORIVANT_WEB_PHONE_SCREENSHOT=$work/phone.png \
  bash "$docs/../tests/web_run.sh" chromium "$site" "$glorivant" "$work/web_run" >"$work/web_run.log" 2>&1 ||
  { echo "the page's run failed:" >&2; tail -n 20 "$work/web_run.log" >&2; exit 1; }
convert "$work/phone.png" -resize 50% "$work/web-phone.png"
mv "$work/web.png" "$work/web-phone.png" "$docs/"
echo "made docs/web.png, docs/web-phone.png"
