#!/usr/bin/env bash
# The web page in a browser engine (web/test/page_test.js):
#   web_run.sh chromium|firefox|webkit|audit SITE_DIR GLORIVANT WORKDIR
# Chromium and Firefox run headless; WebKitGTK's MiniBrowser gets an Xvfb
# display of its own.
set -euo pipefail
engine=$1 site=$2 bin=$3 work=$4
tests=$(cd "$(dirname "$0")/../web/test" && pwd)
skip() { echo "skipped: $*"; exit 77; }
[ -n "$site" ] && [ -f "$site/glorivant.wasm" ] && [ -f "$site/glorivant-simd.wasm" ] || skip "no web build (install emscripten and configure again)"
for tool in node ffmpeg; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -d "$tests/node_modules/puppeteer-core" ] || skip "puppeteer-core is not installed (npm ci --prefix web/test)"
rm -rf "$work" && mkdir -p "$work"
case $engine in
  chromium)
    CHROMIUM=${CHROMIUM:-$(command -v chromium || true)}
    [ -n "$CHROMIUM" ] || skip "chromium is not installed"
    export CHROMIUM
    exec node "$tests/page_test.js" chromium "$site" "$bin" "$work" ;;
  firefox)
    FIREFOX=${FIREFOX:-$(command -v firefox-esr || command -v firefox || true)}
    [ -n "$FIREFOX" ] || skip "firefox-esr is not installed"
    export FIREFOX
    exec node "$tests/page_test.js" firefox "$site" "$bin" "$work" ;;
  audit)
    CHROMIUM=${CHROMIUM:-$(command -v chromium || true)}
    [ -n "$CHROMIUM" ] || skip "chromium is not installed"
    [ -d "$tests/node_modules/lighthouse" ] && [ -d "$tests/node_modules/axe-core" ] ||
      skip "lighthouse and axe-core are not installed (npm ci --prefix web/test)"
    export CHROMIUM
    exec node "$tests/audit_test.js" "$site" "$work" ;;
  webkit)
    command -v WebKitWebDriver >/dev/null || skip "WebKitWebDriver is not installed (webkit2gtk-driver)"
    command -v xvfb-run >/dev/null || skip "xvfb-run is not installed"
    MINIBROWSER=${MINIBROWSER:-$(ls /usr/lib/*/webkit2gtk-4.*/MiniBrowser 2>/dev/null | head -n 1)}
    [ -n "$MINIBROWSER" ] || skip "WebKitGTK's MiniBrowser is not installed"
    export MINIBROWSER
    # Its own D-Bus and cache, not the machine's.
    export XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
    exec xvfb-run -a -s "-screen 0 1280x1024x24" node "$tests/page_test.js" webkit "$site" "$bin" "$work" ;;
  *) echo "web_run.sh: no engine '$engine'" >&2; exit 2 ;;
esac
