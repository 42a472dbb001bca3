#!/usr/bin/env bash
# cmake --install into a scratch prefix holds every file in its place (and
# the installed program finds its video recorder), and the two .debs CPack
# makes hold the same with the right dependencies: glorivant only
# recommends glorivant-video, which brings FFmpeg's libraries.
#   install_check.sh BUILD_DIR WORKDIR
set -euo pipefail
build=$1 work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work"

cmake --install "$build" --prefix "$work/root/usr" >"$work/install.log"
module=$(cd "$work/root/usr" && ls lib/*/glorivant/glorivant-video.so lib/glorivant/glorivant-video.so 2>/dev/null | head -n 1 || true)
[ -n "$module" ] || fail "no glorivant-video.so installed"
expected="bin/glorivant
$module
share/applications/glorivant.desktop
share/doc/glorivant/LICENSE
share/doc/glorivant/README.md
share/icons/hicolor/256x256/apps/glorivant.png
share/man/man6/glorivant.6"
# README.md's links: docs/ beside it, its pictures too, and BENCHMARKS.md.
docs=$(cd "$(dirname "$0")/../docs" && ls -- *.md *.png *.gif | sed 's|^|share/doc/glorivant/docs/|')
expected="$expected
share/doc/glorivant/BENCHMARKS.md
$docs"
if [ -f "$build/dos/GLORIVAN.EXE" ]; then
  expected="$expected
share/glorivant/GLORIVAN.EXE"
fi
got=$(cd "$work/root/usr" && find . -type f | sed 's|^\./||' | sort)
[ "$got" = "$(echo "$expected" | sort)" ] || fail "installed files differ:
$(diff <(echo "$expected" | sort) <(echo "$got") || true)"
# Every link between the installed documents lands on an installed file.
for page in "$work"/root/usr/share/doc/glorivant/*.md "$work"/root/usr/share/doc/glorivant/docs/*.md; do
  for link in $(grep -o '](\([^)#:]*\)[)#]' "$page" | sed 's/^](//; s/[)#]$//'); do
    [ -e "$(dirname "$page")/$link" ] || fail "${page##*/glorivant/} links to $link, which is not installed"
  done
done
"$work/root/usr/bin/glorivant" --version >/dev/null || fail "the installed program does not run"
"$work/root/usr/bin/glorivant" --headless --frames 2 --record "$work/run.mkv" ||
  fail "the installed program does not record a video"
[ -s "$work/run.mkv" ] || fail "the installed program's video is empty"
if command -v man >/dev/null; then
  man -l "$work/root/usr/share/man/man6/glorivant.6" >/dev/null 2>&1 || fail "the manual page does not render"
fi

command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null || {
  echo "skipped the package: dpkg-dev is not installed"
  exit 0
}
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >cpack.log 2>&1) ||
  fail "cpack: $(tail -n 5 "$work/cpack.log")"
deb=$work/package/glorivant_1.0_$(dpkg --print-architecture).deb
video_deb=$work/package/glorivant-video_1.0_$(dpkg --print-architecture).deb
[ -f "$deb" ] && [ -f "$video_deb" ] || fail "cpack made: $(ls "$work/package")"
files() { dpkg-deb -c "$1" | awk '{print $6}' | grep -v '/$' | sed 's|^\./usr/||' | sort; }
[ "$(files "$deb")" = "$(echo "$expected" | grep -v "^$module$" | sort)" ] || fail "glorivant holds:
$(files "$deb")"
[ "$(files "$video_deb")" = "$module" ] || fail "glorivant-video holds: $(files "$video_deb")"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libpng16 libgif7 libx11 libc6 libstdc++6; do
  echo "$depends" | grep -q "$lib" || fail "glorivant's Depends lacks $lib: $depends"
done
if echo "$depends" | grep -q libav; then fail "glorivant depends on FFmpeg: $depends"; fi
[ "$(dpkg-deb -f "$deb" Recommends)" = glorivant-video ] || fail "glorivant does not recommend glorivant-video"
video_depends=$(dpkg-deb -f "$video_deb" Depends)
for lib in "glorivant (= 1.0)" libavcodec libavformat libswscale libavutil; do
  echo "$video_depends" | grep -qF "$lib" || fail "glorivant-video's Depends lacks $lib: $video_depends"
done
# Installed by dpkg into a scratch root: the files land, dpkg knows them.
mkdir -p "$work/dpkg/var/lib/dpkg/updates" "$work/dpkg/var/lib/dpkg/info"
touch "$work/dpkg/var/lib/dpkg/status"
dpkg --root="$work/dpkg" --force-depends --force-not-root --log=/dev/null -i "$deb" "$video_deb" >"$work/dpkg.log" 2>&1 ||
  fail "dpkg -i: $(tail -n 5 "$work/dpkg.log")"
[ -x "$work/dpkg/usr/bin/glorivant" ] || fail "dpkg did not put bin/glorivant in place"
[ -f "$work/dpkg/usr/$module" ] || fail "dpkg did not put $module in place"
echo "installed: $(echo "$expected" | wc -l) files; packages $(basename "$deb") (Depends: $depends;" \
     "Recommends: glorivant-video) and $(basename "$video_deb") (Depends: $video_depends)"
