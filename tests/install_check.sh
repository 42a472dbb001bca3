#!/usr/bin/env bash
# cmake --install into a scratch prefix holds every file in its place (the
# installed program finds its video recorder, keeps the command line's
# conventions, and its desktop entry and metainfo validate), then the
# Debian source package (debian/) built twice, from two folders, by
# dpkg-buildpackage: the same .deb files byte for byte, lintian clean at
# +pedantic, blhc clean, every ELF hardened, the right dependencies, and
# installed by dpkg into a scratch root.
#   install_check.sh SOURCE_DIR BUILD_DIR WORKDIR
set -euo pipefail
source=$1 build=$2 work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
have() { command -v "$1" >/dev/null; }
rm -rf "$work" && mkdir -p "$work"

cmake --install "$build" --prefix "$work/root/usr" >"$work/install.log"
root=$work/root/usr
module=$(cd "$root" && ls lib/*/glorivant/glorivant-video.so lib/glorivant/glorivant-video.so 2>/dev/null | head -n 1 || true)
[ -n "$module" ] || fail "no glorivant-video.so installed"
id=$(cd "$root/share/metainfo" && ls) || fail "no metainfo installed"
expected="games/glorivant
$module
share/applications/glorivant.desktop
share/doc/glorivant/LICENSE
share/doc/glorivant/README.md
share/man/man6/glorivant.6
share/metainfo/$id"
for size in 16 32 48 64 128 256 512; do
  expected="$expected
share/icons/hicolor/${size}x${size}/apps/glorivant.png"
done
# README.md's links: docs/ beside it, its pictures too, and BENCHMARKS.md.
docs=$(cd "$(dirname "$0")/../docs" && ls -- *.md *.png *.gif | sed 's|^|share/doc/glorivant/docs/|')
expected="$expected
share/doc/glorivant/BENCHMARKS.md
$docs"
if [ -f "$build/dos/GLORIVAN.EXE" ]; then
  expected="$expected
games/glorivant-dos
share/games/glorivant/GLORIVAN.EXE
share/man/man6/glorivant-dos.6"
fi
got=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
[ "$got" = "$(echo "$expected" | sort)" ] || fail "installed files differ:
$(diff <(echo "$expected" | sort) <(echo "$got") || true)"
# Every link between the installed documents lands on an installed file.
for page in "$root"/share/doc/glorivant/*.md "$root"/share/doc/glorivant/docs/*.md; do
  for link in $(grep -o '](\([^)#:]*\)[)#]' "$page" | sed 's/^](//; s/[)#]$//'); do
    [ -e "$(dirname "$page")/$link" ] || fail "${page##*/glorivant/} links to $link, which is not installed"
  done
done
program=$root/games/glorivant
"$program" --version >/dev/null || fail "the installed program does not run"
"$program" --headless --frames 2 --record "$work/run.mkv" || fail "the installed program does not record a video"
[ -s "$work/run.mkv" ] || fail "the installed program's video is empty"
# The manual names the places of the prefix the build was configured for.
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
grep -qF "$(echo "$prefix/$module" | sed 's/-/\\-/g')" "$root/share/man/man6/glorivant.6" ||
  fail "the manual's FILES does not name $prefix/$module"
if have man; then
  man -l "$root/share/man/man6/glorivant.6" >/dev/null 2>&1 || fail "the manual page does not render"
fi

# The command line's conventions, as a user meets them: status 2 and one line.
refused() {  # refused LINE COMMAND...: status 2, LINE on standard error
  local line=$1 status=0
  shift
  "$@" 2>"$work/err" || status=$?
  [ "$status" = 2 ] && [ "$(cat "$work/err")" = "glorivant: $line" ] ||
    fail "$*: status $status, said '$(cat "$work/err")', not 'glorivant: $line'"
}
refused "write error: standard output is closed" sh -c '"$0" --help >&-' "$program"
refused "write error: No space left on device" sh -c '"$0" --version >/dev/full' "$program"
refused "cannot write the screenshot $work/x.jpg: the name must end in .png" \
  "$program" --headless --frames 1 --screenshot "$work/x.jpg"
refused "--screenshot given twice" "$program" --headless --frames 1 --screenshot a.png --screenshot b.png
"$program" --headless --frames 00000000000000000001 --screenshot "$work/one.png" || fail "--frames with leading zeros"
[ ! -e "$work/x.jpg" ] || fail "a refused screenshot left $work/x.jpg"
if [ -x "$root/games/glorivant-dos" ]; then
  # Relocated with the rest: it finds the EXE from its own place.
  mkdir -p "$work/bin" && ln -sf "$(command -v dirname)" "$(command -v readlink)" "$work/bin/"
  refused_dos=$(PATH=$work/bin "$root/games/glorivant-dos" 2>&1) && fail "glorivant-dos ran without DOSBox"
  echo "$refused_dos" | grep -qF "$root/games/../share/games/glorivant/GLORIVAN.EXE" ||
    fail "glorivant-dos: $refused_dos"
fi

# The desktop's own checks of the desktop entry and the metainfo.
if have desktop-file-validate; then
  desktop-file-validate "$root/share/applications/glorivant.desktop" || fail "desktop-file-validate"
fi
if have appstreamcli; then
  appstreamcli validate --pedantic --no-net "$root/share/metainfo/$id" >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli: $(cat "$work/appstream.log")"
fi

for tool in dpkg-buildpackage dh lintian blhc hardening-check git; do
  have "$tool" || { echo "installed: $(echo "$expected" | wc -l) files; skipped the package: no $tool"; exit 0; }
done
git -C "$source" rev-parse --git-dir >/dev/null 2>&1 || { echo "skipped the package: $source is no git tree"; exit 0; }

# The working tree as it stands (what git keeps or would keep), in two
# folders of different lengths, built side by side without the tests (the
# CTest run has them). The DOS build goes into glorivant-dos where its tools
# are here: the indep packages are built only then.
packages=$work/package
binary=binary
have nasm && echo 'int main() {}' | g++ -m32 -x c++ - -o "$work/m32" 2>/dev/null || binary=any
for tree in a/glorivant long/folder/name/glorivant; do
  mkdir -p "$packages/$tree"
  (cd "$source" && git ls-files -z --cached --others --exclude-standard | xargs -0 -r sh -c \
    'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh | tar --null -T - -cf -) | tar -xf - -C "$packages/$tree"
done
# Beside them, the program alone built by CMake from each tree into a
# folder outside it, with the project's own flags and nobody else's.
jobs=$(( $(nproc) > 6 ? 2 : 1 ))
for tree in a/glorivant long/folder/name/glorivant; do
  (cd "$packages/$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -us -uc --build=$binary \
    >../build.log 2>&1) &
  (env -u CXXFLAGS -u CPPFLAGS -u LDFLAGS cmake -S "$packages/$tree" -B "$packages/$tree-plain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLORIVANT_TESTS=OFF -DGLORIVANT_BENCH=OFF -DGLORIVANT_DOS_BUILD=OFF \
    -DGLORIVANT_WEB_BUILD=OFF -DGLORIVANT_WINDOWS_BUILD=OFF &&
    cmake --build "$packages/$tree-plain" -j"$jobs" --target glorivant video_out) >"$packages/$tree-plain.log" 2>&1 &
done
for build_job in 1 2 3 4; do
  wait -n || fail "a build failed: $(tail -n 3 "$packages"/a/build.log "$packages"/long/folder/name/build.log \
    "$packages"/a/glorivant-plain.log "$packages"/long/folder/name/glorivant-plain.log)"
done
for file in glorivant glorivant-video.so; do
  cmp -s "$packages/a/glorivant-plain/$file" "$packages/long/folder/name/glorivant-plain/$file" ||
    fail "CMake's $file differs between the two folders"
done
# Hardened by the project's own flags (for CET, see the package's check).
hardening-check --nocfprotection "$packages/a/glorivant-plain/glorivant" >"$work/hardening.log" ||
  fail "hardening-check of CMake's own build: $(cat "$work/hardening.log")"
arch=$(dpkg --print-architecture)
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
[ "${version%-*}" = "$(cd "$build" && sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' CMakeCache.txt)" ] ||
  fail "debian/changelog's $version is not the project's version"
debs=$(cd "$packages/a" && ls ./*.deb | sed 's|^\./||')
[ "$debs" = "$(cd "$packages/long/folder/name" && ls ./*.deb | sed 's|^\./||')" ] || fail "the two builds made other packages"
for deb in $debs; do
  cmp -s "$packages/a/$deb" "$packages/long/folder/name/$deb" || fail "$deb differs between the two folders"
done
deb=$packages/a/glorivant_${version}_$arch.deb
video_deb=$packages/a/glorivant-video_${version}_$arch.deb
changes=$packages/a/glorivant_${version}_$arch.changes
[ -f "$deb" ] && [ -f "$video_deb" ] && [ -f "$changes" ] || fail "dpkg-buildpackage made: $debs"

lintian -EviIL +pedantic --fail-on error,warning "$changes" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(grep -E '^[EW]:' "$work/lintian.log" || tail -n 5 "$work/lintian.log")"
# The DOS build's lines take no hardening flags: they are freestanding
# 32-bit code, with no C library for a stack protector or FORTIFY to call.
blhc --all --ignore-line '.* -m32 -march=i386 .*' "$packages/a/build.log" >"$work/blhc.log" 2>&1 ||
  fail "blhc: $(head -n 5 "$work/blhc.log")"
dpkg-deb -x "$deb" "$work/deb" && dpkg-deb -x "$video_deb" "$work/deb"
# Debian 12's own start files carry no CET marking (stack clash protection
# is only reported, as "unknown" without a variable-sized stack); the video
# module calls no C library function whose buffer the compiler can check,
# so it has no fortified call to show (its compile lines have FORTIFY:
# blhc).
hardening-check --nocfprotection "$work/deb/usr/games/glorivant" >>"$work/hardening.log" ||
  fail "hardening-check: $(cat "$work/hardening.log")"
hardening-check --nocfprotection --nofortify "$work/deb/usr/$module" >>"$work/hardening.log" ||
  fail "hardening-check: $(cat "$work/hardening.log")"

size=$(dpkg-deb -f "$deb" Installed-Size)
[ "$size" -le 400 ] || fail "glorivant's Installed-Size is $size KiB, above 400"
files() { dpkg-deb -c "$1" | awk '{print $6}' | grep -v '/$' | sed 's|^\./usr/||' | grep -v '^share/doc/\|^share/lintian/' | sort; }
[ "$(files "$deb")" = "$(echo "$expected" | grep -v "^$module$\|^share/doc/\|dos\|GLORIVAN" | sed 's|^share/man/.*|&.gz|' | sort)" ] ||
  fail "glorivant holds: $(files "$deb")"
dos_deb=$packages/a/glorivant-dos_${version}_all.deb
if [ "$binary" = binary ]; then
  [ "$(files "$dos_deb")" = "$(printf '%s\n' games/glorivant-dos share/games/glorivant/GLORIVAN.EXE \
    share/man/man6/glorivant-dos.6.gz)" ] || fail "glorivant-dos holds: $(files "$dos_deb")"
  [ "$(dpkg-deb -f "$dos_deb" Suggests)" = dosbox ] || fail "glorivant-dos does not suggest dosbox"
fi
[ "$(files "$video_deb")" = "$module" ] || fail "glorivant-video holds: $(files "$video_deb")"
summary=$(sed -n '/^\.SH NAME/{n;s/^glorivant \\- //p}' "$root/share/man/man6/glorivant.6")
[ "$(dpkg-deb -f "$deb" Description | head -n 1)" = "$summary" ] ||
  fail "debian/control's summary is not dist/about.cmake's: $(dpkg-deb -f "$deb" Description | head -n 1)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libpng16 libgif7 libx11 libc6 libstdc++6; do
  echo "$depends" | grep -q "$lib" || fail "glorivant's Depends lacks $lib: $depends"
done
if echo "$depends" | grep -q libav; then fail "glorivant depends on FFmpeg: $depends"; fi
[ "$(dpkg-deb -f "$deb" Recommends)" = glorivant-video ] || fail "glorivant does not recommend glorivant-video"
video_depends=$(dpkg-deb -f "$video_deb" Depends)
for lib in "glorivant (= $version)" libavcodec libavformat libswscale libavutil; do
  echo "$video_depends" | grep -qF "$lib" || fail "glorivant-video's Depends lacks $lib: $video_depends"
done
# Installed by dpkg into a scratch root: the files land, dpkg knows them.
mkdir -p "$work/dpkg/var/lib/dpkg/updates" "$work/dpkg/var/lib/dpkg/info"
touch "$work/dpkg/var/lib/dpkg/status"
dpkg --root="$work/dpkg" --force-depends --force-not-root --log=/dev/null -i "$deb" "$video_deb" >"$work/dpkg.log" 2>&1 ||
  fail "dpkg -i: $(tail -n 5 "$work/dpkg.log")"
[ -x "$work/dpkg/usr/games/glorivant" ] || fail "dpkg did not put games/glorivant in place"
[ -f "$work/dpkg/usr/$module" ] || fail "dpkg did not put $module in place"
echo "installed: $(echo "$expected" | wc -l) files; packages" $debs "the same from two folders;" \
     "glorivant's Installed-Size $size KiB (Depends: $depends; Recommends: glorivant-video);" \
     "lintian, blhc and hardening-check clean"
