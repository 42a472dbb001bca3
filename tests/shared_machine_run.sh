#!/usr/bin/env bash
# The program on a machine shared with a hostile user: run as root, with two
# users made for the test (a victim who runs the program, another who
# plants links, races and leaves files) and fs.protected_symlinks set to 1
# for the run (as Debian sets it; given back after). Every case must leave
# the victim's own files as they were.
#   shared_machine_run.sh GLORIVANT WORKDIR
set -euo pipefail
program=$(realpath "$1") work=$2
[ "$(id -u)" = 0 ] || { echo "skipped: needs root (to make the test's users)"; exit 77; }
for tool in useradd userdel groupdel runuser setpriv flock; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
victim=glorivant-victim other=glorivant-other
rm -rf "$work" && mkdir -p "$work" && chmod 755 "$work" && cd "$work"
# Everything started in the background is ended by its PID, and the test's
# users and group go at the end: a clean-up that fails fails the test.
children=()
cleanup() {
  local status=$? left=0
  [ -n "${symlinks_before:-}" ] && { sysctl -qw fs.protected_symlinks="$symlinks_before" || left=1; }
  if mountpoint -q "$work/bound/target.png" 2>/dev/null; then umount "$work/bound/target.png" || left=1; fi
  for pid in "${children[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  for user in "$victim" "$other"; do
    if id "$user" >/dev/null 2>&1; then userdel "$user" || { echo "clean-up: userdel $user failed" >&2; left=1; }; fi
  done
  if getent group glorivant-shared >/dev/null; then
    groupdel glorivant-shared || { echo "clean-up: groupdel glorivant-shared failed" >&2; left=1; }
  fi
  [ "$left" = 0 ] || status=1
  exit "$status"
}
trap cleanup EXIT
groupadd -f glorivant-shared
for user in "$victim" "$other"; do
  id "$user" >/dev/null 2>&1 || useradd -M -N -g glorivant-shared -s /bin/sh -d /nonexistent "$user"
done
# `start_as USER COMMAND...`: COMMAND as USER in the background, the
# process itself (setpriv execs it) in $started and in children.
start_as() {
  local user=$1; shift
  setpriv --reuid="$user" --regid=glorivant-shared --clear-groups "$@" &
  started=$!
  children+=("$started")
}
# `reap PID`: its status in $status, once it has ended; no longer a child
# to end (its PID may be another process's by then).
reap() {
  local pid=$1 kept=() p
  status=0 && wait "$pid" || status=$?
  for p in "${children[@]}"; do [ "$p" = "$pid" ] || kept+=("$p"); done
  children=("${kept[@]}")
}
# `wait_for TEST...`: until TEST holds, for a minute at most.
wait_for() {
  local i
  for i in $(seq 600); do "$@" && return 0; sleep 0.1; done
  return 1
}
symlinks_before=$(cat /proc/sys/fs/protected_symlinks)
sysctl -qw fs.protected_symlinks=1 || { echo "skipped: fs.protected_symlinks cannot be set"; exit 77; }

fail() { echo "FAIL: $*" >&2; exit 1; }
as() { local user=$1; shift; runuser -u "$user" -- "$@"; }
# The victim's private files: what must never change.
mkdir -m 700 private && echo "precious" >private/precious.txt && chmod 600 private/precious.txt
echo "export PS1=x" >private/bashrc
chown -R "$victim" private
fingerprint() { stat -c '%n %s %a %U %i' private/* && sha256sum private/*; }
before=$(fingerprint)
untouched() { [ "$(fingerprint)" = "$before" ] || fail "$1: the victim's files changed: $(fingerprint)"; }
run() {  # run ARGUMENT...: the victim runs the program here; its status, its message in said.txt
  local status=0
  as "$victim" "$program" --headless "$@" 2>said.txt || status=$?
  echo "$status"
}
cases=0

# 1. A link planted in a sticky folder that everyone writes, to the victim's
#    file: the kernel does not let the victim follow it, nor the program.
mkdir -m 1777 shared
as "$other" ln -s "$work/private/precious.txt" shared/shot.png
[ "$(run --frames 3 --screenshot shared/shot.png)" = 2 ] || fail "a planted link was written through"
grep -qx "glorivant: cannot write shared/shot.png: Permission denied" said.txt || fail "planted link: $(cat said.txt)"
untouched "a planted link"
cases=$((cases + 1))

# 2. What another member of a group folder's group can reach of a recording
#    while it is written: the name of the temporary file's private folder
#    (the folder itself is the victim's, 0700). Once it exists they move it
#    away and put a link to the victim's files in its place, and try to
#    plant a link in it; then the run is ended (SIGTERM). The recording is
#    still the victim's own regular file, whole, under its name; the
#    victim's files stay. Root, who may enter the private folder, swaps the
#    file itself for a link: that is found, status 2 with its message.
mkdir -m 2770 group && chgrp glorivant-shared group
formats=(gif)
"$program" --help | grep -q '\.mkv' && [ -e "$(dirname "$program")/glorivant-video.so" ] && formats+=(mkv webm mp4)
magic() {  # the bytes a whole recording of FORMAT starts with, as hex
  case $1 in gif) echo 474946383961 ;; mkv | webm) echo 1a45dfa3 ;; mp4) echo 66747970 ;; esac
}
temp_of() { ls -d group/.run."$1".glorivant-*.tmp 2>/dev/null | head -1; }
has_temp() { [ -n "$(temp_of "$1")" ]; }
for format in "${formats[@]}"; do
  start_as "$victim" "$program" --headless --frames 100000000 --record "group/run.$format" 2>said.txt
  runner=$started
  wait_for has_temp "$format" || fail "no temporary folder for run.$format: $(cat said.txt)"
  temp=$(temp_of "$format")
  as "$other" sh -c "mv '$temp' group/moved.$format && ln -s '$work/private' '$temp'" || fail "the swap ($format)"
  ! as "$other" ln -s "$work/private/bashrc" "group/moved.$format/run.$format" 2>/dev/null ||
    fail "another user planted a link in the private folder ($format)"
  kill -TERM "$runner"
  reap "$runner"
  [ "$status" = 143 ] || fail "the run with its folder moved ($format): status $status: $(cat said.txt)"
  untouched "a moved temporary folder ($format)"
  [ -f "group/run.$format" ] && [ ! -L "group/run.$format" ] && [ "$(stat -c %U "group/run.$format")" = "$victim" ] ||
    fail "run.$format is not the victim's own file: $(ls -la group)"
  want=$(magic "$format") offset=0
  [ "$format" = mp4 ] && offset=4
  [ "$(od -An -tx1 -j"$offset" -N"$((${#want} / 2))" "group/run.$format" | tr -d ' \n')" = "$want" ] ||
    fail "run.$format does not hold the recording"
  [ -z "$(ls -A "group/moved.$format")" ] || fail "left in the moved folder: $(ls -A "group/moved.$format")"
  rm -rf "group/moved.$format" "$temp" "group/run.$format"
  cases=$((cases + 1))
done
start_as "$victim" "$program" --headless --frames 100000000 --record group/run.gif 2>said.txt
runner=$started
wait_for has_temp gif || fail "no temporary folder for run.gif: $(cat said.txt)"
temp=$(temp_of gif)
wait_for test -s "$temp/run.gif" || fail "nothing written to run.gif: $(cat said.txt)"
mv "$temp/run.gif" group/stolen.gif && ln -s "$work/private/bashrc" "$temp/run.gif"
kill -TERM "$runner"
reap "$runner"
[ "$status" = 2 ] || fail "a swapped temporary file: status $status: $(cat said.txt)"
grep -qx "glorivant: cannot write group/run.gif: its temporary file was taken away while it was written" said.txt ||
  fail "a swapped temporary file: $(cat said.txt)"
untouched "a swapped temporary file"
[ ! -e group/run.gif ] || fail "a swapped temporary file was put in place"
rm -rf "$temp" group/stolen.gif
cases=$((cases + 1))

# 3. Files left beside a target that are not ours, or are ours but not
#    leftovers, survive a run: a user's backups, another program's
#    temporary file, one that only looks like ours, a locked one (a run
#    still writing), a young one (made just now), one of another user. An
#    old, unlocked one of the victim's own goes, and so does an old private
#    folder of the victim's that holds only such a file.
mkdir -m 777 left marks
touch_as() { as "$1" touch -d "$3" "left/$2"; }
touch_as "$victim" .shot.png.backup '1 hour ago'
touch_as "$victim" .demo.gif.before '1 hour ago'
touch_as "$victim" .shot.png.Ab12Cd '1 hour ago'
touch_as "$victim" .demo.gif.glorivant-Ending.bak '1 hour ago'
touch_as "$victim" .demo.gif.glorivant-Locked.tmp '1 hour ago'
touch_as "$victim" .demo.gif.glorivant-Yonder.tmp '1 hour ago'
touch_as "$other" .demo.gif.glorivant-Others.tmp '1 hour ago'
as "$victim" mkdir -m 700 left/.demo.gif.glorivant-Folder.tmp
touch_as "$victim" .demo.gif.glorivant-Folder.tmp/demo.gif '1 hour ago'
touch_as "$victim" .demo.gif.glorivant-Folder.tmp '1 hour ago'
as "$other" mkdir -m 755 left/.demo.gif.glorivant-Theirs.tmp
touch_as "$other" .demo.gif.glorivant-Theirs.tmp/demo.gif '1 hour ago'
touch_as "$other" .demo.gif.glorivant-Theirs.tmp '1 hour ago'
as "$other" mkdir -m 777 left/.demo.gif.glorivant-Mixed1.tmp  # another's folder, a file of the victim's in it
touch_as "$victim" .demo.gif.glorivant-Mixed1.tmp/demo.gif '1 hour ago'
touch_as "$other" .demo.gif.glorivant-Mixed1.tmp '1 hour ago'
# The lock held by a process of its own, known by its PID (the sleep it
# becomes holds the descriptor), and waited for.
start_as "$victim" sh -c 'exec 9<left/.demo.gif.glorivant-Locked.tmp && flock 9 && : >marks/locked && exec sleep 600'
holder=$started
wait_for test -e marks/locked || fail "the lock was not taken"
touch_as "$victim" .shot.png.glorivant-Young1.tmp now
[ "$(run --frames 3 --screenshot left/shot.png --record left/demo.gif)" = 0 ] || fail "run beside leftovers: $(cat said.txt)"
kill "$holder" && reap "$holder"
want=".demo.gif.before .demo.gif.glorivant-Ending.bak .demo.gif.glorivant-Locked.tmp .demo.gif.glorivant-Mixed1.tmp"
want+=" .demo.gif.glorivant-Others.tmp"
want+=" .demo.gif.glorivant-Theirs.tmp .shot.png.Ab12Cd .shot.png.backup .shot.png.glorivant-Young1.tmp demo.gif shot.png"
got=$(cd left && ls -A | sort | tr '\n' ' ' | sed 's/ $//')
[ "$got" = "$want" ] || fail "beside the target: $got"
[ -e left/.demo.gif.glorivant-Mixed1.tmp/demo.gif ] || fail "a file in another's folder was taken for a leftover"
cases=$((cases + 1))

# 4. The video module: never from the working folder, never one that
#    another user owns or may write to, even beside the program.
if [ -e "$(dirname "$program")/glorivant-video.so" ]; then
  module=$(dirname "$program")/glorivant-video.so
  mkdir -p alone here beside && cp "$program" alone/ && cp "$module" here/
  chmod -R a+rX alone here
  status=0
  (cd here && runuser -u "$victim" -- ../alone/glorivant --headless --frames 3 --record /tmp/glorivant-shared-run.mp4 2>../said.txt) ||
    status=$?
  [ "$status" = 2 ] && grep -q "glorivant-video.so is not installed" said.txt || fail "a module in the working folder: $(cat said.txt)"
  cp "$program" "$module" beside/ && chown "$other" beside/glorivant-video.so && chmod -R a+rX beside
  [ "$(as "$victim" beside/glorivant --headless --frames 3 --record /tmp/glorivant-shared-run.mp4 2>said.txt; echo $?)" = 2 ] &&
    grep -q "not loading it: .*glorivant-video.so belongs to another user" said.txt || fail "another's module: $(cat said.txt)"
  chown root beside/glorivant-video.so && chmod g+w beside/glorivant-video.so
  [ "$(as "$victim" beside/glorivant --headless --frames 3 --record /tmp/glorivant-shared-run.mp4 2>said.txt; echo $?)" = 2 ] &&
    grep -q "may be written by others" said.txt || fail "a module others may write: $(cat said.txt)"
  chmod g-w beside/glorivant-video.so && chmod 1777 beside
  [ "$(as "$victim" beside/glorivant --headless --frames 3 --record /tmp/glorivant-shared-run.mp4 2>said.txt; echo $?)" = 2 ] &&
    grep -q "beside may be written by others" said.txt || fail "a module in a folder others may write: $(cat said.txt)"
  # Above the program's folder: one the group may write (a member could
  # move the folder away and put another in its place) is refused; a
  # sticky one open to all, as /tmp, is not.
  chmod 755 beside && mkdir -m 2775 project && mv beside project/
  [ "$(as "$victim" project/beside/glorivant --headless --frames 3 --record /tmp/glorivant-shared-run.mp4 2>said.txt; echo $?)" = 2 ] &&
    grep -q "project may be written by others" said.txt || fail "a folder above that others may write: $(cat said.txt)"
  mv project/beside shared/
  as "$victim" shared/beside/glorivant --headless --frames 3 --record /tmp/glorivant-shared-run.mp4 2>said.txt ||
    fail "the program in a sticky folder: $(cat said.txt)"
  rm -f /tmp/glorivant-shared-run.mp4
  cases=$((cases + 6))
fi

# 5. What the final rename would refuse is refused before the run: another
#    user's file in a sticky folder, a file mounted over its name. (A run
#    of 10^8 frames would not end in the time allowed.)
as "$other" sh -c "touch shared/theirs.gif && chmod 666 shared/theirs.gif"  # writable: only the sticky bit stops a rename
[ "$(timeout 20 runuser -u "$victim" -- "$program" --headless --frames 100000000 --record shared/theirs.gif 2>said.txt; echo $?)" = 2 ] ||
  fail "another's file in a sticky folder: $(cat said.txt)"
grep -qx "glorivant: cannot write shared/theirs.gif: Operation not permitted" said.txt || fail "sticky: $(cat said.txt)"
cases=$((cases + 1))
mkdir -m 777 bound && touch bound/target.png bound/source.png && chown "$victim" bound/*.png
if mount --bind bound/source.png bound/target.png 2>/dev/null; then
  [ "$(timeout 20 runuser -u "$victim" -- "$program" --headless --frames 100000000 --screenshot bound/target.png 2>said.txt; echo $?)" = 2 ] ||
    fail "a mounted file: $(cat said.txt)"
  grep -qx "glorivant: cannot write bound/target.png: Device or resource busy" said.txt || fail "mounted: $(cat said.txt)"
  umount bound/target.png
  cases=$((cases + 1))
fi

# 6. A replaced file keeps its permissions but never setuid or setgid.
mkdir -m 755 modes && touch modes/shot.png && chmod 6755 modes/shot.png
"$program" --headless --frames 3 --screenshot modes/shot.png
[ "$(stat -c %a modes/shot.png)" = 755 ] || fail "the replaced file's mode: $(stat -c %a modes/shot.png)"
cases=$((cases + 1))

echo "shared machine: $cases cases held; the victim's files untouched"
