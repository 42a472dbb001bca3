# dosbox-conf.sh -- the DOSBox configuration the demo runs in, shared by
# run-dosbox.sh, the DOSBox test and the DOSBox benchmarks. Sourced; defines
# three functions:
#   dosbox_conf CYCLES FOLDER CAPTURES DISPLAY [AUTOEXEC LINE...]
# prints a configuration that mounts FOLDER as C: and runs the lines. An
# S3 card (VBE mode 101h, 64 KiB window granularity; DOSBOX_MACHINE names
# another), 16 MB, no sound.
# CAPTURES, when not empty, is where Ctrl-F5 writes its PNG files. DISPLAY
# is "" (DOSBox's own window, one pixel a pixel), "2x" (a window twice as
# large each way) or "fullscreen" (the whole desktop; Alt-Enter toggles).
dosbox_conf() {
  local cycles=$1 folder=$2 captures=$3 display=$4 line
  shift 4
  printf '%s\n' '[sdl]' 'autolock=false'
  case $display in
    fullscreen) printf '%s\n' 'fullscreen=true' 'fullresolution=desktop' 'output=overlay' ;;
  esac
  printf '%s\n' '[dosbox]' "machine=${DOSBOX_MACHINE:-svga_s3}" 'memsize=16'
  if [ -n "$captures" ]; then printf 'captures=%s\n' "$captures"; fi
  case $display in
    2x) printf '%s\n' '[render]' 'scaler=normal2x forced' ;;
  esac
  printf '%s\n' '[cpu]' "core=${DOSBOX_CORE:-auto}" "cycles=$cycles" '[mixer]' 'nosound=true' '[autoexec]'
  printf 'mount c "%s"\nc:\n' "$folder"
  for line in "$@"; do printf '%s\n' "$line"; done
}

#   dosbox_status_lines FILE
# prints batch lines that leave the exit status of the program run just
# before them in FILE, as "RC=N" (one ECHO after the IFs: a redirection
# inside a false IF still truncates its file).
dosbox_status_lines() {
  local n
  echo 'SET RC=0'
  for n in $(seq 255); do echo "IF ERRORLEVEL $n SET RC=$n"; done
  echo "ECHO RC=%RC%>$1"
}

#   dosbox_xvfb FILE
# starts an Xvfb for DOSBox to draw in, its display number written to FILE,
# its process in $xvfb, and points DISPLAY at it (no sound).
dosbox_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$1" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$1" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$1") SDL_AUDIODRIVER=dummy
}
