#!/usr/bin/env bash
# The two programs as Windows sees them: --version and --help in Windows'
# terms, a lean start (no window system loaded for them); glorivant.exe a
# console program and glorivantw.exe a windowed one, both with the icon,
# the version and the manifest; the PEs hardened and the same from every
# build, importing Windows' own DLLs alone, the video DLL exporting its
# entry point alone; both started detached (no console, no handles), and a
# bad option then said in a message box.
#   programs.sh GLORIVANT.EXE GLORIVANT RECORDING_CHECK WORKDIR
display=1
source "$(dirname "$0")/common.sh"

grep -q '^glorivant ' version.txt || fail "--version said: $(cat version.txt)"
# --help says what Windows has: no POSIX signal, no manual page.
win --help >help.txt 2>wine.log || fail "glorivant.exe --help: $(cat wine.log)"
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

# The two programs: glorivant.exe for a console, glorivantw.exe for the
# desktop (no console window), both with the icon, the version and the
# manifest; the DLL with its version.
dll=$(dirname "$exe")/glorivant-video.dll
for pair in "$exe:Windows CUI" "$exew:Windows GUI"; do
  x86_64-w64-mingw32-objdump -p "${pair%%:*}" >headers.txt
  grep -q "^Subsystem.*(${pair#*:})" headers.txt ||
    fail "$(basename "${pair%%:*}") is not a ${pair#*:} program"
done
for program in "$exe" "$exew" "$dll"; do
  x86_64-w64-mingw32-windres -i "$program" -O rc -o resources.rc || fail "no resources in $program"
  kinds="VERSIONINFO"
  [ "$program" = "$dll" ] || kinds="$kinds RT_GROUP_ICON RT_MANIFEST"
  for kind in $kinds; do
    grep -q "$kind" resources.rc || fail "$(basename "$program") has no $kind"
  done
  grep -q '"CompanyName", "The glorivant developers' resources.rc || fail "$(basename "$program"): another publisher"
  [ "$program" = "$dll" ] && continue
  for word in PerMonitorV2 '<dpiAware' '>UTF-8<' longPathAware asInvoker 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    grep -qaF "$word" "$program" || fail "the manifest of $(basename "$program") has no $word"
  done
done
echo "glorivant.exe a console program, glorivantw.exe a windowed one; icon, version and manifest in both;" \
  "the DLL's version; one publisher"

# Hardened: ASLR with a high base (0x0020 0x0040), DEP (0x0100), the
# programs Terminal Server aware (0x8000); stack cookies and the checked
# copies linked in; no time stamp; the DLL's one export; Windows' own DLLs
# and no others imported.
for program in "$exe" "$exew" "$dll"; do
  name=$(basename "$program")
  x86_64-w64-mingw32-objdump -p "$program" >headers.txt
  flags=$((16#$(sed -n 's/^DllCharacteristics[[:space:]]*//p' headers.txt)))
  want=$((0x0020 | 0x0040 | 0x0100))
  [ "$name" = glorivant-video.dll ] || want=$((want | 0x8000))
  [ $((flags & want)) = "$want" ] || fail "$name: DllCharacteristics $(printf %#x $flags), not all of $(printf %#x $want)"
  grep -q '^Time/Date[[:space:]]*Thu Jan  1 00:00:00 1970' headers.txt || fail "$name has a time stamp"
  x86_64-w64-mingw32-nm "$program" >symbols.txt
  # Code that reads the guard from another file than its own (stack
  # cookies), and a checked copy (_FORTIFY_SOURCE).
  for symbol in .refptr.__stack_chk_guard __memcpy_chk; do
    grep -q " $symbol\$" symbols.txt || fail "$name has no $symbol (stack cookies, _FORTIFY_SOURCE)"
  done
  for found in $(sed -n 's/^[[:space:]]*DLL Name: //p' headers.txt); do
    case ${found,,} in
    advapi32.dll | bcrypt.dll | gdi32.dll | imm32.dll | kernel32.dll | msvcrt.dll | ole32.dll | oleaut32.dll | \
      setupapi.dll | shell32.dll | user32.dll | version.dll | winmm.dll) ;;
    *) fail "$name needs $found, which Windows does not have" ;;
    esac
  done
done
# The programs import (not delay-load) only DLLs that Windows keeps mapped
# (KnownDLLs), which no copy in the program's folder can stand in for.
for program in "$exe" "$exew"; do
  imported=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n '/^The Import Tables/,/^The Delay/s/^[[:space:]]*DLL Name: //p' |
    tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
  [ "$imported" = "advapi32.dll kernel32.dll msvcrt.dll " ] || fail "$(basename "$program") imports $imported"
done
exports=$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' |
  tr '\n' ' ')
[ "$exports" = "glorivant_video_recorder " ] || fail "glorivant-video.dll exports $exports"
echo "hardened: ASLR, DEP, Terminal Server aware, stack cookies, FORTIFY, no time stamp; one export;" \
  "Windows' own DLLs"

# Started as the desktop starts a program, with no console and no standard
# handles (detached.exe: DETACHED_PROCESS): the outputs are written; an
# error, with no console to say it on, comes up in a message box.
helper detached
"$linux" --headless --frames 52 --screenshot l52.png
for program in "$exe" "$exew"; do
  wine detached.exe "$program" --headless --frames 52 --screenshot d52.png ||
    fail "$(basename "$program") without standard handles: status $?"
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
