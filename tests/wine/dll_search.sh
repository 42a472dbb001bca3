#!/usr/bin/env bash
# DLL search: copies of Windows' own version.dll, winmm.dll and bcrypt.dll
# planted beside the programs (a folder anyone may write to, as an
# unpacked zip is) and in the working folder are never loaded -- by the
# delay-loaded imports, by the video DLL's own imports, by what loads a
# DLL by name -- in a headless run with a video and in a window. Wine
# prefers its built-in DLLs; native ones first (n,b) make the planted ones
# win wherever they are looked for.
#   dll_search.sh GLORIVANT.EXE GLORIVANT RECORDING_CHECK WORKDIR
display=1
source "$(dirname "$0")/common.sh"

app=$work/app
mkdir -p "$app" ../markers
cp "$exe" "$exew" "$(dirname "$exe")/glorivant-video.dll" "$app/"
planted="version winmm bcrypt"
for dll in $planted; do
  x86_64-w64-mingw32-gcc -shared -O2 -o "$app/$dll.dll" "$here/planted.c" || fail "$dll.dll does not build"
  cp "$app/$dll.dll" "./$dll.dll"
done
export PLANTED_MARKER="$(winepath -w "$work/markers")\\"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;version,winmm,bcrypt=n,b"
for run in "$app/glorivant.exe --headless --frames 30 --record planted.mp4 --screenshot planted.png" \
  "$app/glorivantw.exe --frames 30 --record window.gif"; do
  # shellcheck disable=SC2086
  WINEDEBUG=+loaddll wine $run 2>loaded.txt || fail "$run: status $? with DLLs planted: $(grep -v trace loaded.txt)"
  markers=$(ls "$work/markers")
  [ -z "$markers" ] || fail "$run loaded the planted $(echo $markers | tr '\n' ' ')"
  for dll in $planted; do
    ! grep -qi "Loaded L\"[^\"]*\\\\\\(app\\|out\\)\\\\$dll.dll\"" loaded.txt || fail "$run loaded $dll.dll from outside System32"
    grep -qi "Loaded L\"C:\\\\\\\\windows\\\\\\\\system32\\\\\\\\$dll.dll\"" loaded.txt ||
      [ "$dll" = version ] || fail "$run did not load $dll.dll from System32 (the test would not see a planted one)"
  done
done
[ -s planted.mp4 ] && [ -s planted.png ] && [ -s window.gif ] || fail "no outputs with DLLs planted"
echo "DLLs planted beside the programs and in the working folder ($planted): none loaded, in a headless run" \
  "with a video and in a window"
