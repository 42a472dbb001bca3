#!/bin/sh
# The DOS release: glorivant-dos-VERSION.zip with GLORIVAN.EXE,
# GLORIVAN.TXT, FILE_ID.DIZ and LICENSE.TXT (8.3 names; the texts in code
# page 437 with CR LF line ends, as DOS reads them), and its SHA-256 in
# glorivant-dos-VERSION.zip.sha256 beside it (sha256sum -c reads it).
# The zip's entries carry the time of the source's last commit (or
# SOURCE_DATE_EPOCH), not the build's.
#   dos/package.sh GLORIVAN.EXE VERSION OUTPUT_FOLDER
set -eu
exe=$1 version=$2 out=$3
source=$(cd "$(dirname "$0")/.." && pwd)
[ -f "$exe" ] || { echo "package.sh: no $exe" >&2; exit 2; }
name=glorivant-dos-$version
stage=$out/$name.stage
rm -rf "$stage" && mkdir -p "$stage"
# UTF-8 (ASCII here) to code page 437, LF to CR LF; @VERSION@ filled in.
dos_text() {  # dos_text SOURCE TARGET
  sed "s/@VERSION@/$version/g; s/\$/$(printf '\r')/" "$1" | iconv -f UTF-8 -t CP437 >"$2"
}
cp "$exe" "$stage/GLORIVAN.EXE"
dos_text "$source/dos/release/GLORIVAN.TXT" "$stage/GLORIVAN.TXT"
dos_text "$source/dos/release/FILE_ID.DIZ" "$stage/FILE_ID.DIZ"
dos_text "$source/LICENSE" "$stage/LICENSE.TXT"
when=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || echo 315532800)}
rm -f "$out/$name.zip" "$out/$name.zip.sha256"
chmod 644 "$stage"/*
(cd "$stage" && cmake -E tar cf "../$name.zip" --format=zip --mtime="$(date -u -d "@$when" '+%Y-%m-%d %H:%M:%S UTC')" \
  GLORIVAN.EXE GLORIVAN.TXT FILE_ID.DIZ LICENSE.TXT)
(cd "$out" && sha256sum "$name.zip" >"$name.zip.sha256")
rm -rf "$stage"
echo "$out/$name.zip"
