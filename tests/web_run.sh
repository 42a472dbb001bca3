#!/usr/bin/env bash
# The web page in Debian's Chromium, headless (web/test/page_test.js).
#   web_run.sh SITE_DIR GLORIVANT WORKDIR
set -euo pipefail
site=$1 bin=$2 work=$3
tests=$(cd "$(dirname "$0")/../web/test" && pwd)
skip() { echo "skipped: $*"; exit 77; }
[ -n "$site" ] && [ -f "$site/glorivant.wasm" ] && [ -f "$site/glorivant-simd.wasm" ] || skip "no web build (install emscripten and configure again)"
for tool in node ffmpeg; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
chromium=${CHROMIUM:-$(command -v chromium || true)}
[ -n "$chromium" ] || skip "chromium is not installed"
[ -d "$tests/node_modules/puppeteer-core" ] || skip "puppeteer-core is not installed (npm ci --prefix web/test)"
rm -rf "$work" && mkdir -p "$work"
CHROMIUM=$chromium exec node "$tests/page_test.js" "$site" "$bin" "$work"
