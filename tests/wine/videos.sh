#!/usr/bin/env bash
# Videos as on Linux (glorivant-video.dll, loaded only for them): each
# container decodes to as many frames as the Linux build's recording of the
# same run, at 60000/1001 a second (Matroska's and WebM's clock counts
# milliseconds: within 0.01 of it there), and its decoded frames are the
# Linux recording's, or within PSNR 45 dB.
#   videos.sh GLORIVANT.EXE GLORIVANT RECORDING_CHECK WORKDIR
source "$(dirname "$0")/common.sh"
for tool in ffprobe ffmpeg bc; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

probe() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,avg_frame_rate \
    -of csv=p=0 "$1"
}
videos=
for ext in mkv webm mp4; do
  win --headless --frames 90 --record "w.$ext" 2>case.err || fail "--record w.$ext under Wine: $(cat case.err)"
  "$linux" --headless --frames 90 --record "l.$ext"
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
