#!/usr/bin/env bash
# The Windows build under Wine: headless screenshots and the loop's GIF
# byte for byte the Linux build's, every renderer; the outputs' promises on
# Windows (a file replaced whole, a missing folder, a read-only file, one
# file named twice, Ctrl-C, a killed run's leftovers); a video's name
# refused in one line; and 600 frames in a window under Xvfb, matched
# refresh by refresh, at a small part of a core. Last, the package: a zip
# of glorivant.exe, README.md and LICENSE that runs where it is unpacked.
#   wine_run.sh GLORIVANT.EXE GLORIVANT RECORDING_CHECK WORKDIR
set -euo pipefail
exe=$1 linux=$2 check=$3 work=$4
for tool in wine Xvfb cmp; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -f "$exe" ] || { echo "skipped: no Windows build (mingw-w64)"; exit 77; }
exe=$(readlink -f "$exe") linux=$(readlink -f "$linux") check=$(readlink -f "$check")
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work/out" && cd "$work/out"

fail() { echo "FAIL: $*" >&2; exit 1; }

# A Wine prefix of the test's own; its first start makes it (some seconds).
# Wine's desktop process starts with it, so the X server (for the window
# at the end) is there from the first.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>../display.txt 2>../xvfb.log &
xvfb=$!
trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s ../display.txt ] && break; sleep 0.1; done
export DISPLAY=:$(cat ../display.txt)
wine "$exe" --version >version.txt 2>wine.log || fail "glorivant.exe --version: $(cat wine.log)"
grep -q '^glorivant ' version.txt || fail "--version said: $(cat version.txt)"
# --help says what Windows has: no POSIX signal, no manual page.
wine "$exe" --help >help.txt 2>wine.log || fail "glorivant.exe --help: $(cat wine.log)"
for word in SIGTERM SIGHUP 'glorivant(6)'; do
  ! grep -qF "$word" help.txt || fail "--help on Windows offers $word"
done
grep -q 'README.txt' help.txt || fail "--help on Windows does not point to README.txt"
# A lean start: --version and --help load none of the window system's
# libraries (they are delay-loaded).
for option in --version --help; do
  WINEDEBUG=+loaddll wine "$exe" "$option" 2>loaded.txt >/dev/null || fail "glorivant.exe $option under +loaddll"
  for dll in user32 gdi32 shell32 ole32 winmm; do
    ! grep -qi "Loaded L\"[^\"]*\\\\$dll.dll\"" loaded.txt || fail "glorivant.exe $option loads $dll.dll"
  done
done
win() { wine "$exe" "$@"; }  # names relative to this folder work as they are

# The two programs: glorivant.exe for a console, glorivantw.exe for the
# desktop (no console window), both with the icon, the version and the
# manifest.
exew=$(dirname "$exe")/glorivantw.exe
if command -v x86_64-w64-mingw32-objdump >/dev/null; then
  for pair in "$exe:Windows CUI" "$exew:Windows GUI"; do
    x86_64-w64-mingw32-objdump -p "${pair%%:*}" >headers.txt
    grep -q "^Subsystem.*(${pair#*:})" headers.txt ||
      fail "$(basename "${pair%%:*}") is not a ${pair#*:} program"
  done
  for program in "$exe" "$exew"; do
    x86_64-w64-mingw32-windres -i "$program" -O rc -o resources.rc || fail "no resources in $program"
    for kind in RT_GROUP_ICON VERSIONINFO RT_MANIFEST; do
      grep -q "$kind" resources.rc || fail "$(basename "$program") has no $kind"
    done
    for word in PerMonitorV2 '<dpiAware' '>UTF-8<' longPathAware asInvoker 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
      grep -qaF "$word" "$program" || fail "the manifest of $(basename "$program") has no $word"
    done
  done
  echo "glorivant.exe a console program, glorivantw.exe a windowed one; icon, version and manifest in both"
fi

# Started as the desktop starts a program, with no console and no standard
# handles (detached.exe: DETACHED_PROCESS): the outputs are written; an
# error, with no console to say it on, comes up in a message box.
x86_64-w64-mingw32-gcc -municode -O2 -o detached.exe "$here/detached.c" || fail "detached.exe does not build"
for program in "$exe" "$exew"; do
  wine detached.exe "$program" --headless --frames 52 --screenshot d52.png ||
    fail "$(basename "$program") without standard handles: status $?"
  "$linux" --headless --frames 52 --screenshot l52.png
  cmp -s d52.png l52.png || fail "$(basename "$program") without standard handles: no frame 52"
  rm d52.png
done
if command -v xdotool >/dev/null; then
  rm -f box.status
  (status=0; wine detached.exe "$exew" --frames abc || status=$?; echo "$status" >box.status) &
  box=
  for _ in $(seq 100); do
    box=$(xdotool search --name '^glorivant$' 2>/dev/null | head -n 1 || true)
    [ -n "$box" ] && break
    sleep 0.2
  done
  [ -n "$box" ] || fail "no message box for a bad option without a console"
  xdotool key --window "$box" Return 2>/dev/null
  for _ in $(seq 100); do [ -s box.status ] && break; sleep 0.1; done
  [ "$(cat box.status 2>/dev/null)" = 2 ] || fail "after the message box: status $(cat box.status 2>/dev/null)"
  echo "without standard handles: outputs written by both programs; a bad option said in a message box"
fi

# Pixels: each frame's screenshot and the loop, byte for byte (a PNG's
# signature holds \r\n and \x1a: text mode anywhere would show here).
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

# No temporary file (.NAME.XXXXXX) is left in the folder.
no_temps() { ! ls -A | grep -q '^\.' || fail "$1 left $(ls -A | grep '^\.' | tr '\n' ' ')"; }

# Output cases: STATUS, what the message must hold, then the arguments.
cases=(
  "0||--headless --frames 52 --screenshot old.png"
  "2|No such file or directory|--headless --frames 1 --screenshot missing\\x.png"
  "2|Permission denied|--headless --frames 1 --screenshot readonly.png"
  "2|name the same file|--headless --frames 1 --screenshot same.gif --record .\\SAME.gif"
  "2|must end in .gif|--headless --frames 1 --record video.avi"
  "2|x?.png: not a valid file name|--headless --frames 1 --screenshot x?.png"
  "2|cannot write COM3.png:|--headless --frames 1 --screenshot COM3.png"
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
cmp -s old.png l52.png || fail "old.png was not replaced by frame 52"
cmp -s relative.png l1.png || fail "Z:relative.png (drive Z's current folder) is not frame 1 here"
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
  "an invalid name, a device, a drive's current folder"

# Videos as on Linux (glorivant-video.dll, loaded only for them): each
# container decodes to as many frames as the Linux build's recording of the
# same run, at 60000/1001 a second (Matroska's and WebM's clock counts
# milliseconds: within 0.01 of it there),
# and its decoded frames are the Linux recording's, or within PSNR 45 dB.
if command -v ffprobe >/dev/null; then
  videos=
  for ext in mkv webm mp4; do
    win --headless --frames 90 --record "w.$ext" 2>case.err || fail "--record w.$ext under Wine: $(cat case.err)"
    "$linux" --headless --frames 90 --record "l.$ext"
    probe() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,avg_frame_rate \
      -of csv=p=0 "$1"; }
    got=$(probe "w.$ext") want=$(probe "l.$ext")
    [ "$got" = "$want" ] || fail "w.$ext: $got (frames, rate), the Linux build's $want"
    rate=${got%%,*}
    case $ext in
    mp4) [ "$rate" = 60000/1001 ] ;;
    *) awk -v r="$rate" 'BEGIN { split(r, f, "/"); d = f[1] / f[2] - 60000 / 1001; exit !(d < 0.01 && d > -0.01) }' ;;
    esac || fail "w.$ext runs at $rate frames a second"
    if cmp -s <(ffmpeg -v error -i "w.$ext" -f framemd5 -) <(ffmpeg -v error -i "l.$ext" -f framemd5 -); then
      match="identical"
    else
      least=$(ffmpeg -i "w.$ext" -i "l.$ext" -lavfi "[0][1]psnr=stats_file=psnr.txt" -f null - >/dev/null 2>&1 &&
        sed -n 's/.*psnr_avg:\([0-9.inf]*\).*/\1/p' psnr.txt | sort -g | head -n 1)
      [ -n "$least" ] && [ "$(echo "$least >= 45" | bc)" = 1 ] || fail "w.$ext against l.$ext: least PSNR $least dB"
      match="least PSNR $least dB"
    fi
    videos="$videos .$ext ${got#*,} frames, $match;"
  done
  echo "videos under Wine:$videos"
fi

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

# The window on Xvfb through Wine's X11 driver: 600 frames recorded, each
# refresh the next frame, and the cost of the run (the program and the
# wineserver) in CPU time against its wall time.
server_ticks() {  # the CPU time of the wineservers running, in ticks
  local total=0 pid ticks
  for pid in $(pgrep wineserver || true); do
    ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || true)
    total=$((total + ${ticks:-0}))
  done
  echo "$total"
}
before=$(server_ticks)
/usr/bin/time -f '%U %S %e' -o time.txt wine "$exe" --frames 600 --record smooth.gif 2>demo.err ||
  fail "600 frames in a window under Wine: $(cat demo.err)"
after=$(server_ticks)
"$check" smooth.gif --strict >check.txt || fail "the window's recording: $(tail -n 3 check.txt)"
read -r user sys wall <time.txt
ticks=$(getconf CLK_TCK)
share=$(echo "scale=3; ($user + $sys + ($after - $before) / $ticks) / $wall" | bc)
echo "window under Wine: $(tail -n 1 check.txt); ${user}s user ${sys}s system" \
  "(and the wineserver's $(((after - before) * 100 / ticks)) cs) in ${wall}s: $(echo "$share * 100" | bc | cut -d. -f1) % of a core"
[ "$(echo "$share < 0.25" | bc)" = 1 ] || fail "the window run took $share of a core: a busy wait?"

# Static: the executable and the video module import Windows' own DLLs and
# no others.
if command -v x86_64-w64-mingw32-objdump >/dev/null; then
  for program in "$exe" "$(dirname "$exe")/glorivant-video.dll"; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
    for dll in $dlls; do
      case ${dll,,} in
      advapi32.dll | bcrypt.dll | gdi32.dll | imm32.dll | kernel32.dll | msvcrt.dll | ole32.dll | oleaut32.dll | \
        setupapi.dll | shell32.dll | user32.dll | version.dll | winmm.dll) ;;
      *) fail "$(basename "$program") needs $dll, which Windows does not have" ;;
      esac
    done
  done
fi

# The packages, as CPack makes them in the Windows build's tree: the zip
# (one folder: both programs stripped, README.txt, LICENSE.txt) and, where
# makensis is here, the installer; a SHA-256 file beside each.
generators=ZIP
command -v makensis >/dev/null && generators="ZIP;NSIS64"
(cd "$(dirname "$exe")" && cpack -G "$generators" -B "$work/package" >"$work/cpack.log" 2>&1) ||
  fail "cpack: $(tail -n 5 "$work/cpack.log")"
(cd "$work/package" && sha256sum -c --quiet ./*.sha256) || fail "the packages' SHA-256 files do not match"
zip=$(ls "$work"/package/glorivant-*-windows-x86_64.zip)
mkdir -p "$work/unpacked" && (cd "$work/unpacked" && cmake -E tar xf "$zip")
folder=$work/unpacked/$(basename "$zip" .zip)
listing=$(cd "$work/unpacked" && find . -type f | sort | tr '\n' ' ')
top=./$(basename "$zip" .zip)
[ "$listing" = "$top/LICENSE-video.txt $top/LICENSE.txt $top/README.txt $top/glorivant-video.dll $top/glorivant.exe $top/glorivantw.exe " ] ||
  fail "the zip holds: $listing"
for program in glorivant.exe glorivantw.exe glorivant-video.dll; do
  if [ -n "$(x86_64-w64-mingw32-nm "$folder/$program" 2>/dev/null | head -n 1)" ]; then
    fail "$program in the zip is not stripped"
  fi
done
grep -q $'\r$' "$folder/README.txt" || fail "README.txt in the zip has no Windows line ends"
wine "$folder/glorivant.exe" --headless --frames 52 --screenshot zip52.png --record zip52.mp4 ||
  fail "glorivant.exe from the zip"
cmp -s zip52.png l52.png || fail "glorivant.exe from the zip draws another frame 52"
[ -s zip52.mp4 ] || fail "glorivant.exe from the zip records no video"
echo "package: $(basename "$zip"), $(($(stat -c %s "$zip") / 1024)) KiB: glorivant.exe, glorivantw.exe," \
  "glorivant-video.dll (stripped, no DLL but Windows' own), README.txt, LICENSE.txt, LICENSE-video.txt"

# The installer, silent: the programs in Program Files, a Start-menu entry,
# a start from there; the uninstaller leaves nothing behind.
if [ "$generators" != ZIP ]; then
  installer=$(ls "$work"/package/glorivant-*-windows-x86_64.exe)
  wine "$installer" /S || fail "the installer: status $?"
  installed=$WINEPREFIX/drive_c/Program\ Files/glorivant
  menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/glorivant
  for file in "$installed"/glorivant.exe "$installed"/glorivantw.exe "$installed"/glorivant-video.dll \
    "$installed"/README.txt "$menu"/glorivant.lnk; do
    [ -f "$file" ] || fail "installed: no ${file#"$WINEPREFIX"/}"
  done
  wine detached.exe 'C:\Program Files\glorivant\glorivantw.exe' --headless --frames 52 --screenshot inst52.png ||
    fail "glorivantw.exe as installed"
  cmp -s inst52.png l52.png || fail "glorivantw.exe as installed draws another frame 52"
  wine "$installed/Uninstall.exe" /S || fail "the uninstaller: status $?"
  for _ in $(seq 100); do [ -e "$installed" ] || [ -e "$menu" ] || break; sleep 0.2; done
  [ ! -e "$installed" ] && [ ! -e "$menu" ] || fail "left after the uninstall: $(ls "$installed" "$menu" 2>&1 | tr '\n' ' ')"
  ! wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\glorivant' >/dev/null 2>&1 ||
    fail "the uninstaller left its registry key"
  echo "installer: $(basename "$installer"), $(($(stat -c %s "$installer") / 1024)) KiB; installed, started, a Start-menu" \
    "entry; uninstalled without a trace"
fi
