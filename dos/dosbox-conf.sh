# dosbox-conf.sh -- the DOSBox configuration the demo runs in, shared by
# run-dosbox.sh and the DOSBox test. Sourced; defines two functions:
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
