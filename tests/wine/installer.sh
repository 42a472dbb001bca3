#!/usr/bin/env bash
# The installer, silent (/S), as CPack makes it: the programs in Program
# Files; the Start-menu entry opening glorivantw.exe with its icon, in the
# user's Pictures folder (where F12 then saves), its window ended by ESC
# with status 0; Apps' entry complete and typed; the installer's version;
# an install into another folder, and one over the first, each replacing
# the one before; the uninstall leaving nothing of ours.
#   installer.sh GLORIVANT.EXE GLORIVANT RECORDING_CHECK WORKDIR
display=1
source "$(dirname "$0")/common.sh"
for tool in makensis cpack xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

(cd "$(dirname "$exe")" && cpack -G NSIS64 -B "$work/package" >"$work/cpack.log" 2>&1) ||
  fail "cpack: $(tail -n 5 "$work/cpack.log")"
installer=$(ls "$work"/package/glorivant-*-windows-x86_64.exe)
x86_64-w64-mingw32-windres -i "$installer" -O rc -o installer.rc 2>/dev/null || fail "the installer has no resources"
for value in '"CompanyName", "The glorivant developers' '"FileVersion", "1.' '"ProductName", "glorivant'; do
  grep -qF "$value" installer.rc || fail "the installer's version resource has no $value"
done
helper shortcut -lole32 -luuid -lshell32
helper detached

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\glorivant'
menu='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\glorivant.lnk'
unix() { winepath -u "$1" 2>/dev/null; }
# What the prefix holds of ours: files and folders named glorivant, and the
# registry keys.
ours() {
  (cd "$WINEPREFIX/drive_c" && find . -iname '*glorivant*' | sort)
  wine reg query "$key" >/dev/null 2>&1 && echo "$key"
  wine reg query 'HKLM\Software\The glorivant developers' >/dev/null 2>&1 && echo 'HKLM\Software\The glorivant developers'
  true
}
# Installs into FOLDER (Windows' name), silently.
install() {
  wine "$installer" /S "/D=$1" || fail "the installer into $1: status $?"
  for file in glorivant.exe glorivantw.exe glorivant-video.dll README.txt Uninstall.exe; do
    [ -f "$(unix "$1\\$file")" ] || fail "installed into $1: no $file"
  done
  wine reg query "$key" /v InstallLocation 2>&1 | tr -d '\r' >reg.txt
  grep -q InstallLocation reg.txt || fail "no entry in Apps: $(cat reg.txt)"
  grep -qF "REG_SZ    $1" reg.txt || fail "Apps' entry names another folder: $(cat reg.txt)"
}

first='C:\Program Files\glorivant'
install "$first"
# Apps' entry, each value of the type Windows documents.
wine reg query "$key" 2>&1 | tr -d '\r' >reg.txt
for value in 'DisplayName    REG_SZ    glorivant' 'DisplayVersion    REG_SZ    1.' \
  'Publisher    REG_SZ    The glorivant developers' "DisplayIcon    REG_SZ    $first\\glorivantw.exe,0" \
  "InstallLocation    REG_SZ    $first" "UninstallString    REG_SZ    \"$first\\Uninstall.exe\"" \
  'NoModify    REG_DWORD    0x1' 'NoRepair    REG_DWORD    0x1' 'EstimatedSize    REG_DWORD    0x'; do
  grep -qF "$value" reg.txt || fail "Apps' entry has no $value: $(cat reg.txt)"
done
size=$(sed -n 's/.*EstimatedSize    REG_DWORD    //p' reg.txt)
[ $((size)) -gt 1000 ] || fail "Apps' entry says $((size)) KiB"

# The Start-menu entry: glorivantw.exe, its icon, the user's Pictures.
wine shortcut.exe show "$menu" | tr -d '\r' >shortcut.txt || fail "the Start-menu entry: $(cat shortcut.txt)"
{ read -r target; read -r folder; read -r icon; } <shortcut.txt
[ "$target" = "$first\\glorivantw.exe" ] || fail "the Start-menu entry starts $target"
[ -f "$(unix "$target")" ] || fail "the Start-menu entry's $target is not there"
[ "$icon" = "$target" ] || fail "the Start-menu entry's icon is $icon"
[ "${folder,,}" = "$(wine cmd /c 'echo %USERPROFILE%\Pictures' | tr -d '\r' | tr 'A-Z' 'a-z')" ] ||
  fail "the Start-menu entry starts in $folder, not the user's Pictures"
pictures=$(unix "$folder")
[ -d "$pictures" ] || fail "the Start-menu entry's folder $folder is not there"
# Started through the shell: the window; F12 saves into Pictures; ESC ends
# it with status 0.
rm -f entry.status
(status=0; wine shortcut.exe start "$menu" 2>entry.err || status=$?; echo "$status" >entry.status) &
window=
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --class '^glorivantw\.exe$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] || [ -s entry.status ] || { sleep 0.2; continue; }
  break
done
[ -n "$window" ] || fail "the Start-menu entry opened no window: $(cat entry.err)"
sleep 1
xdotool key --window "$window" F12 2>/dev/null
for _ in $(seq 100); do [ -f "$pictures/glorivant-0001.png" ] && break; sleep 0.1; done
sleep 0.5
xdotool key --window "$window" Escape 2>/dev/null
for _ in $(seq 300); do [ -s entry.status ] && break; sleep 0.1; done
[ "$(cat entry.status 2>/dev/null)" = 0 ] ||
  fail "glorivantw.exe from the Start menu ended with status $(cat entry.status 2>/dev/null): $(cat entry.err)"
[ -f "$pictures/glorivant-0001.png" ] || fail "F12 from the Start menu saved nothing in $folder"
rm "$pictures/glorivant-0001.png"
echo "Start menu: $target in $folder, its icon; window, F12 into Pictures, ESC: status 0"

# Installed again into another folder, then over that one: the install
# before goes first, whole, and Apps has one entry.
second='C:\Games\glorivant'
install "$second"
[ ! -e "$(unix "$first")" ] || fail "installing into $second left $first: $(ls "$(unix "$first")" | tr '\n' ' ')"
install "$second"
wine detached.exe "$second\\glorivantw.exe" --headless --frames 52 --screenshot inst52.png ||
  fail "glorivantw.exe as installed"
"$linux" --headless --frames 52 --screenshot l52.png
cmp -s inst52.png l52.png || fail "glorivantw.exe as installed draws another frame 52"
echo "upgrades: into another folder and over the same one, each replacing the install before"

# Uninstalled: nothing of ours left (NSIS's own empty ~nsu*.tmp in Temp
# aside).
wine "$(unix "$second")/Uninstall.exe" /S || fail "the uninstaller: status $?"
for _ in $(seq 100); do [ -z "$(ours)" ] && break; sleep 0.2; done
left=$(ours)
[ -z "$left" ] || fail "left after the uninstall: $(echo "$left" | tr '\n' ' ')"
echo "installer: $(basename "$installer"), $(($(stat -c %s "$installer") / 1024)) KiB; uninstalled: nothing of ours left"
