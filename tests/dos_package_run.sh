#!/usr/bin/env bash
# The DOS release as a DOS user gets it: dos/package.sh makes the zip and
# its SHA-256 from GLORIVAN.EXE; the checksum holds; the zip holds exactly
# GLORIVAN.EXE (the build's own bytes), GLORIVAN.TXT, FILE_ID.DIZ and
# LICENSE.TXT, 8.3 names in capitals; the texts are code page 437 text
# with CR LF line ends, GLORIVAN.TXT within 80 columns, FILE_ID.DIZ at
# most 10 lines of 45 characters; unpacked, the demo runs in DOSBox from
# the folder and ends with status 0 on ESC.
#   dos_package_run.sh GLORIVAN.EXE VERSION WORKDIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../dos/dosbox-conf.sh"
exe=$1 version=$2 work=$3
[ -f "$exe" ] || { echo "skipped: no $exe (configure the DOS build first)"; exit 77; }
rm -rf "$work" && mkdir -p "$work" && work=$(cd "$work" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

zip=$(sh "$here/../dos/package.sh" "$exe" "$version" "$work")
name=glorivant-dos-$version.zip
[ "$zip" = "$work/$name" ] && [ -f "$zip" ] || fail "no $name: $zip"
(cd "$work" && sha256sum -c --quiet "$name.sha256") || fail "the SHA-256 beside $name does not hold"
[ "$(ls "$work")" = "$name"$'\n'"$name.sha256" ] || fail "package.sh left more than the zip and its sum: $(ls "$work")"

mkdir "$work/c"
(cd "$work/c" && cmake -E tar xf "$zip") || fail "$name does not unpack"
[ "$(cd "$work/c" && ls | sort | tr '\n' ' ')" = "FILE_ID.DIZ GLORIVAN.EXE GLORIVAN.TXT LICENSE.TXT " ] ||
  fail "$name holds: $(cd "$work/c" && ls)"
for file in "$work"/c/*; do
  [[ $(basename "$file") =~ ^[A-Z0-9_]{1,8}\.[A-Z0-9_]{1,3}$ ]] || fail "not an 8.3 name: $(basename "$file")"
done
cmp -s "$exe" "$work/c/GLORIVAN.EXE" || fail "GLORIVAN.EXE in the zip is not the build's"
text() {  # text FILE COLUMNS [LINES]
  local file=$work/c/$1
  iconv -f CP437 -t UTF-8 "$file" >/dev/null || fail "$1 is not code page 437"
  [ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$1 does not end with CR LF"
  LC_ALL=C awk -v name="$1" -v columns="$2" -v lines="${3:-0}" '
    !/\r$/ { printf "%s: line %d ends without CR\n", name, NR; bad = 1 }
    { sub(/\r$/, "") }
    /[\001-\010\013-\037\177]/ { printf "%s: a control character on line %d\n", name, NR; bad = 1 }
    length($0) > columns { printf "%s: line %d is %d characters\n", name, NR, length($0); bad = 1 }
    END { if (lines && NR > lines) { printf "%s: %d lines\n", name, NR; bad = 1 } exit bad }' "$file" ||
    fail "$1 is not DOS text of $2 columns"
}
text GLORIVAN.TXT 80
text LICENSE.TXT 80
text FILE_ID.DIZ 45 10
grep -q "glorivant $version" "$work/c/GLORIVAN.TXT" || fail "GLORIVAN.TXT does not name version $version"
for needed in "386" "mode 101h" "416 KB" "ESC" "ERRORLEVEL"; do
  grep -q "$needed" "$work/c/GLORIVAN.TXT" || fail "GLORIVAN.TXT does not say \"$needed\""
done

# The unpacked folder in DOSBox: the demo until its mode is on the screen
# (DOSBox's window 640 x 480, against 640 x 400 for the text screen), ESC
# until it ends, its status.
for tool in dosbox Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (the zip itself passed)"; exit 77; }
done
dosbox_pid=""
trap 'kill $dosbox_pid ${xvfb:-} 2>/dev/null || true' EXIT
dosbox_xvfb "$work/display.txt"
{ echo '@ECHO OFF'; echo GLORIVAN; dosbox_status_lines RC.TXT; } | sed 's/$/\r/' >"$work/c/RUN.BAT"
dosbox_conf max "$work/c" "" "" 'call RUN.BAT' exit >"$work/dosbox.conf"
dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1 &
dosbox_pid=$!
wid=$(timeout 20 xdotool search --sync --name DOSBox | head -n 1) || true
[ -n "$wid" ] || fail "no DOSBox window"
size() { xdotool getwindowgeometry "$wid" 2>/dev/null | sed -n 's/.*Geometry: //p'; }
for _ in $(seq 300); do
  [ "$(size)" = 640x480 ] && break
  [ -s "$work/c/RC.TXT" ] && fail "the demo from the zip ended by itself: $(tr -d '\r' <"$work/c/RC.TXT")"
  sleep 0.1
done
[ "$(size)" = 640x480 ] || fail "the demo from the zip did not set its mode (DOSBox's window is $(size))"
for _ in $(seq 60); do
  xdotool windowfocus "$wid" key Escape 2>/dev/null || true
  sleep 1
  [ -s "$work/c/RC.TXT" ] && break
done
[ -s "$work/c/RC.TXT" ] || fail "the demo from the zip did not end on ESC: $(tail -n 3 "$work/dosbox.log")"
rc=$(tr -d '\r\n' <"$work/c/RC.TXT")
[ "$rc" = RC=0 ] || fail "the demo from the zip ended with $rc, not 0"
for _ in $(seq 100); do kill -0 "$dosbox_pid" 2>/dev/null || break; sleep 0.1; done
echo "$name: its SHA-256, four 8.3 files, DOS texts; unpacked, the demo runs in DOSBox and ESC gives status 0"
