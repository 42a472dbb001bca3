#!/usr/bin/env bash
# web_audit.sh -- Lighthouse's performance scores of the web page, on its
# mobile and desktop presets, the site sent plain and then compressed (its
# .gz copies), in Debian's Chromium (web/test/audit_test.js; the test
# WebPageAudit checks the other categories):
#   bench/web_audit.sh [SITE_DIR]     (default build/web/site)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
site=${1:-$root/build/web/site}
[ -f "$site/_headers" ] || { echo "web_audit.sh: no site in $site (build with emscripten first)" >&2; exit 2; }
[ -d "$root/web/test/node_modules/lighthouse" ] || { echo "web_audit.sh: npm ci --prefix web/test first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
node "$root/web/test/audit_test.js" "$site" "$work" bench
