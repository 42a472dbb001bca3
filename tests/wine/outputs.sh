#!/usr/bin/env bash
# The outputs' promises on Windows: a file replaced whole, a missing folder,
# a read-only file, one file named twice, an invalid name, devices (NUL
# written as a stream, nothing made), a drive's current folder, command
# lines split as Windows splits them; Ctrl-C ending a run with every output
# whole; a killed run's leftovers removed by the next; and platform_check's
# own cases (devices, a no-replace rename finding its name taken, random
# temporary names, a kept file's name); and no display said as such.
#   outputs.sh GLORIVANT.EXE GLORIVANT RECORDING_CHECK WORKDIR
source "$(dirname "$0")/common.sh"

mkdir ../check && (cd ../check && wine "$(dirname "$exe")/platform_check.exe") >check.txt ||
  fail "platform_check: $(cat check.txt)"
echo "platform_check: devices, a no-replace rename onto a taken name, random temporary names, a kept file's name"

"$linux" --headless --frames 1 --screenshot l1.png
"$linux" --headless --frames 52 --screenshot l52.png
# Output cases: STATUS, what the message must hold, then the arguments.
cases=(
  "0||--headless --frames 52 --screenshot old.png"
  "2|missing\\x.png: the system cannot find the path specified|--headless --frames 1 --screenshot missing\\x.png"
  "2|readonly.png: access is denied|--headless --frames 1 --screenshot readonly.png"
  "2|the network path was not found|--headless --frames 1 --screenshot \\\\server\\share\\x.png"
  "2|a.png:b.png: not a valid file name|--headless --frames 1 --screenshot a.png:b.png"
  "2|.png: the file name is too long|--headless --frames 1 --screenshot $(printf 'n%.0s' $(seq 252)).png"
  "0||--headless --frames 1 --screenshot $(printf 'n%.0s' $(seq 251)).png"
  "2|name the same file|--headless --frames 1 --screenshot same.gif --record .\\SAME.gif"
  "2|must end in .gif|--headless --frames 1 --record video.avi"
  "2|x?.png: not a valid file name|--headless --frames 1 --screenshot x?.png"
  "2|cannot write COM3.png:|--headless --frames 1 --screenshot COM3.png"
  "0||--headless --frames 3 --screenshot NUL --record nul.gif"
  "0||--headless --frames 1 --screenshot Z:relative.png"
  "2|name the same file|--headless --frames 1 --screenshot here.png --record Z:here.png"
)
printf 'old' >old.png
printf 'keep' >readonly.png
chmod a-w readonly.png  # the read-only attribute, to Windows
for case in "${cases[@]}"; do
  IFS='|' read -r want says args <<<"$case"
  status=0
  # shellcheck disable=SC2086
  win $args >case.out 2>case.err || status=$?
  [ "$status" = "$want" ] || fail "$args: status $status, not $want: $(cat case.err)"
  [ -z "$says" ] || grep -qF "$says" case.err || fail "$args: said $(cat case.err)"
  [ "$want" = 2 ] && { [ "$(wc -l <case.err)" = 1 ] || fail "$args: more than one line: $(cat case.err)"; }
  no_temps "$args"
done
# No display (this group has no X server): said in our own words, one
# line, before SDL's attempt would add a stale system text.
status=0
win --frames 3 >case.out 2>case.err || status=$?
[ "$status" = 2 ] && [ "$(wc -l <case.err)" = 1 ] &&
  grep -qF 'no display available (Windows opens no window in this session); try --headless' case.err ||
  fail "no display: status $status: $(cat case.err)"
echo "no display: one line of our own, status 2"
cmp -s old.png l52.png || fail "old.png was not replaced by frame 52"
cmp -s "$(printf 'n%.0s' $(seq 251)).png" l1.png || fail "a name of 255 characters is not frame 1"
cmp -s relative.png l1.png || fail "Z:relative.png (drive Z's current folder) is not frame 1 here"
! ls | grep -qi '^nul' || fail "NUL was made as a file: $(ls | grep -i '^nul')"
# Windows' own prefixes: \\.\ before a drive is a file there, not a
# device; \\?\ is a path taken as it stands.
here_win=$(winepath -w "$PWD")
for prefix in '\\.\' '\\?\'; do
  win --headless --frames 1 --screenshot "$prefix$here_win\prefixed.png" 2>case.err || fail "$prefix: $(cat case.err)"
  cmp -s prefixed.png l1.png || fail "$prefix$here_win\prefixed.png is not frame 1 here"
  rm prefixed.png
done

# A file open in another program (without the delete sharing a replace
# needs): refused before the run; and when it is opened during the run,
# the finished file kept beside it under a name that still opens as a
# .png.
helper hold
hold_file() {  # FILE SECONDS: held from now on
  rm -f held.txt
  wine hold.exe "$1" "$2" >held.txt &
  for _ in $(seq 100); do grep -q held held.txt 2>/dev/null && break; sleep 0.1; done
  grep -q held held.txt || fail "hold.exe does not hold $1"
}
printf 'theirs' >locked.png
hold_file locked.png 5
! win --headless --frames 100000 --screenshot locked.png 2>case.err &&
  grep -qF 'cannot write locked.png: the file is open in another program' case.err ||
  fail "a file open in another program: $(cat case.err)"
[ "$(cat locked.png)" = theirs ] || fail "the file open in another program changed"
wait
wine "$exe" --headless --frames 100000000 --screenshot locked.png 2>demo.err &
demo=$!
for _ in $(seq 100); do [ -n "$(ls -A | grep '^\.locked\.png\.' || true)" ] && break; sleep 0.1; done
hold_file locked.png 5
kill -INT "$demo"
status=0
wait "$demo" || status=$?
[ "$status" = 2 ] && grep -qF 'the file is open in another program (the finished file is kept as' demo.err ||
  fail "a file opened in another program during the run: status $status, $(cat demo.err)"
kept=$(ls | grep '^locked (unsaved [A-Za-z0-9]\{6\})\.png$' || true)
[ -n "$kept" ] && cmp -s <(head -c 8 "$kept") <(head -c 8 l1.png) || fail "no kept PNG: $(ls | tr '\n' ' ')"
wait
rm "$kept"
[ "$(cat locked.png)" = theirs ] || fail "the file open in another program changed"
echo "Windows' words: missing, denied, network path, stream, too long, open in another program" \
  "(before the run, and at the end: kept as $kept)"

# The command line split as Windows programs split it: spaces, backslashes
# and UTF-8 in one word.
mkdir -p 'with space'
! win --headless --frames 1 --screenshot 'with space\' 2>case.err &&
  grep -qF 'cannot write with space\: Is a directory' case.err || fail "'with space\' said $(cat case.err)"
win --headless --frames 1 --screenshot 'with space\é ü.png' || fail "a name with spaces and accents: $(cat case.err)"
cmp -s 'with space/é ü.png' l1.png || fail "'with space\é ü.png' is not frame 1"
[ ! -e COM3.png ] || fail "COM3.png was made as a file"
[ "$(cat readonly.png)" = keep ] || fail "the read-only file changed"
[ ! -e same.gif ] || fail "a refused output was written"
echo "output cases on Windows: replaced whole, missing folder, read-only, one file twice," \
  "an invalid name, devices, a drive's current folder"

# Ctrl-C (Wine turns SIGINT into the console's Ctrl-C event) ends the run as
# ESC does: status 0, both outputs complete.
wine "$exe" --headless --frames 100000000 --record cut.gif --screenshot cut.png 2>demo.err &
demo=$!
for _ in $(seq 100); do [ -n "$(ls -A | grep '^\.cut\.png\.' || true)" ] && break; sleep 0.1; done
sleep 0.5
kill -INT "$demo"
status=0
wait "$demo" || status=$?
[ "$status" = 0 ] || fail "status $status after Ctrl-C: $(cat demo.err)"
"$check" cut.gif >check.txt || fail "the GIF after Ctrl-C: $(tail -n 1 check.txt)"
cmp -s <(head -c 8 cut.png) <(head -c 8 l1.png) || fail "no PNG after Ctrl-C"
no_temps "the run ended by Ctrl-C"
# Killed outright (Wine's SIGKILL is TerminateProcess): the temporary files
# stay, and the next run to the same names removes them.
wine "$exe" --headless --frames 100000000 --record cut.gif --screenshot cut.png 2>demo.err &
demo=$!
for _ in $(seq 100); do [ -n "$(ls -A | grep '^\.cut\.png\.' || true)" ] && break; sleep 0.1; done
kill -KILL "$demo"
wait "$demo" 2>/dev/null || true
sleep 2.5
[ -n "$(ls -A | grep '^\.cut' || true)" ] || fail "a killed run left no temporary file to clear"
# Not ours, or too young to be a killed run's: kept.
touch .cut.png.backup .cut.png.glorivant-Young1.tmp
win --headless --frames 3 --record cut.gif --screenshot cut.png || fail "the run after the killed one"
[ "$(ls -A | grep '^\.' | tr '\n' ' ')" = ".cut.png.backup .cut.png.glorivant-Young1.tmp " ] ||
  fail "beside the targets after the clean-up: $(ls -A | grep '^\.' | tr '\n' ' ')"
rm .cut.png.backup .cut.png.glorivant-Young1.tmp
echo "Ctrl-C: status 0, outputs complete; a killed run's leftovers removed by the next"

# A full disk, for every format: a tmpfs of one page in a mount namespace
# of this test's own (root, where the system lets one be made), Wine's
# server started inside it.
full=$work/full
mkdir -p "$full"
if unshare -m true 2>/dev/null; then
  wineserver -k 2>/dev/null || true
  # shellcheck disable=SC2016
  unshare -m bash -c 'mount -t tmpfs -o size=4k tmpfs "$1" && cd "$1" || exit 99
    for name in f.png f.gif f.mkv f.mp4; do
      option=--record; [ "$name" = f.png ] && option=--screenshot
      status=0; wine "$2" --headless --frames 60 "$option" "$name" 2>>"$3/said.txt" || status=$?
      echo "$name $status" >>"$3/status.txt"
    done
    wineserver -k' full "$full" "$exe" "$PWD" || fail "the full disk's run: status $?"
  for name in f.png f.gif f.mkv f.mp4; do
    grep -qx "$name 2" status.txt || fail "$name on a full disk: $(grep "^$name" status.txt)"
    grep -qF "cannot write $name: there is not enough space on the disk" said.txt ||
      fail "$name on a full disk said $(cat said.txt)"
  done
  echo "a full disk, in Windows' words, for PNG, GIF, MKV and MP4"
else
  echo "a full disk not tested: no mount namespace here (unshare -m needs root)"
fi
