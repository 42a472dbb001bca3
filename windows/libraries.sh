#!/bin/sh
# SDL2, libpng, giflib, and for the video module x264, libvpx and FFmpeg,
# for the Windows build, from Debian's own source packages, in two steps:
#   libraries.sh fetch SOURCES        -- the set-up step: the pinned source
#                                        packages, unpacked into SOURCES
#   libraries.sh build SOURCES PREFIX WORK
#                                     -- the build step (no network): built
#                                        with mingw-w64 and installed static
#                                        into PREFIX (headers, libraries,
#                                        CMake and pkg-config files)
# zlib is Debian's libz-mingw-w64-dev.
#
# The sources come through apt, from the archives this machine already
# uses: the deb entries of its apt sources, turned into deb-src entries in
# a private apt configuration under SOURCES (the system's is not touched).
# Versions are pinned below; where the archive has moved on to a newer
# Debian revision of the same upstream release (a security update), that
# one is taken, and said. Nothing is fetched from anywhere else. A second
# fetch or build with the same pins does nothing.
set -eu

usage="usage: libraries.sh fetch SOURCES | libraries.sh build SOURCES PREFIX WORK"
step=${1:?$usage}
src=${2:?$usage}
here=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# source package=Debian version
pins="libsdl2=2.26.5+dfsg-1 libpng1.6=1.6.39-2+deb12u5 giflib=5.2.1-2.5+deb12u1 x264=2:0.164.3095+gitbaee400-3 libvpx=1.12.0-1+deb12u5 ffmpeg=7:5.1.9-0+deb12u1"
packages=$(echo "$pins" | tr ' ' '\n' | sed 's/=.*//')

if [ "$step" = build ]; then
    prefix=${3:?$usage}
    work=${4:?$usage}
    # Built again when the pins change, or the way they are built: this
    # script or the toolchain file (the hardening flags).
    recipe="$pins $(cat "$here/libraries.sh" "$here/toolchain.cmake" | cksum | cut -d ' ' -f 1)"
    if [ -f "$prefix/built" ] && [ "$(cat "$prefix/built")" = "$recipe" ]; then
        exit 0
    fi
    [ -f "$src/fetched" ] && [ "$(head -n 1 "$src/fetched")" = "$pins" ] || {
        echo "libraries.sh: the sources are not in $src (the set-up step fetches them: sh windows/libraries.sh fetch $src)" >&2
        exit 1
    }
    command -v x86_64-w64-mingw32-gcc-posix >/dev/null || {
        echo "libraries.sh: x86_64-w64-mingw32-gcc-posix is missing (Debian: g++-mingw-w64-x86-64-posix)" >&2
        exit 1
    }
    [ -f /usr/x86_64-w64-mingw32/lib/libz.a ] || {
        echo "libraries.sh: mingw-w64's zlib is missing (Debian: libz-mingw-w64-dev)" >&2
        exit 1
    }
    folder() { echo "$src/$(sed -n "s/^$1 //p" "$src/fetched")"; }
    sdl=$(folder libsdl2)
    png=$(folder libpng1.6)
    gif=$(folder giflib)
    x264=$(folder x264)
    vpx=$(folder libvpx)
    ffmpeg=$(folder ffmpeg)

    rm -rf "$prefix"
    mkdir -p "$prefix/include" "$prefix/lib" "$work"
    cross="-DCMAKE_TOOLCHAIN_FILE=$here/toolchain.cmake -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$prefix"

    # SDL2: static, without its test programs.
    cmake -S "$sdl" -B "$work/build-sdl2" $cross -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
        >"$work/sdl2.log" 2>&1 || { cat "$work/sdl2.log" >&2; exit 1; }
    cmake --build "$work/build-sdl2" -j "$jobs" --target install >>"$work/sdl2.log" 2>&1 ||
        { tail -n 40 "$work/sdl2.log" >&2; exit 1; }

    # libpng: static, with mingw-w64's zlib.
    cmake -S "$png" -B "$work/build-png" $cross -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
        -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include >"$work/png.log" 2>&1 ||
        { cat "$work/png.log" >&2; exit 1; }
    cmake --build "$work/build-png" -j "$jobs" --target install >>"$work/png.log" 2>&1 ||
        { tail -n 40 "$work/png.log" >&2; exit 1; }

    # giflib: its library's sources (its Makefile builds for Unix only).
    mkdir -p "$work/build-gif"
    for c in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray; do
        x86_64-w64-mingw32-gcc-posix -O2 -c "$gif/$c.c" -I"$gif" -o "$work/build-gif/$c.o"
    done
    x86_64-w64-mingw32-ar rcs "$prefix/lib/libgif.a" "$work/build-gif"/*.o
    cp "$gif/gif_lib.h" "$prefix/include/"

    # The video module's encoders: x264 (H.264) and libvpx (VP9 only),
    # static, with their assembly (nasm).
    command -v nasm >/dev/null || { echo "libraries.sh: nasm is missing (Debian: nasm)" >&2; exit 1; }
    mkdir -p "$work/build-x264" "$work/build-vpx" "$work/build-ffmpeg"
    (cd "$work/build-x264" && CC=x86_64-w64-mingw32-gcc-posix "$x264/configure" --host=x86_64-w64-mingw32 \
        --cross-prefix=x86_64-w64-mingw32- --prefix="$prefix" --enable-static --disable-cli --disable-opencl \
        --disable-avs --disable-swscale --disable-lavf --disable-ffms --disable-gpac --disable-lsmash &&
        make -j "$jobs" && make install) >"$work/x264.log" 2>&1 || { tail -n 40 "$work/x264.log" >&2; exit 1; }
    (cd "$work/build-vpx" && CROSS=x86_64-w64-mingw32- CC=x86_64-w64-mingw32-gcc-posix \
        CXX=x86_64-w64-mingw32-g++-posix "$vpx/configure" --target=x86_64-win64-gcc --prefix="$prefix" \
        --disable-examples --disable-tools --disable-docs --disable-unit-tests --disable-vp8 \
        --disable-vp9-decoder --enable-vp9-encoder --enable-static --disable-shared --as=nasm &&
        sed -i "s|--prefix=$prefix |--prefix=PREFIX |" vpx_config.c &&  # the same bytes from any build folder
        make -j "$jobs" && make install) >"$work/vpx.log" 2>&1 || { tail -n 40 "$work/vpx.log" >&2; exit 1; }
    # FFmpeg: only what the recorder uses -- the FFV1, H.264 and VP9
    # encoders, the Matroska, WebM and MP4 muxers, swscale -- so the build
    # stays short; nothing found on the build machine by itself.
    (cd "$work/build-ffmpeg" && PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" "$ffmpeg/configure" --prefix="$prefix" \
        --target-os=mingw32 --arch=x86_64 --enable-cross-compile --cross-prefix=x86_64-w64-mingw32- \
        --cc=x86_64-w64-mingw32-gcc-posix --cxx=x86_64-w64-mingw32-g++-posix --pkg-config=pkg-config \
        --pkg-config-flags=--static --disable-everything --disable-autodetect --disable-programs --disable-doc \
        --disable-network --disable-debug --disable-avdevice --disable-avfilter --disable-postproc \
        --disable-swresample --enable-swscale --enable-w32threads --enable-gpl --enable-libx264 --enable-libvpx \
        --enable-encoder=ffv1,libx264,libvpx_vp9 --enable-muxer=matroska,webm,mp4 --enable-static \
        --disable-shared && make -j "$jobs" && make install) >"$work/ffmpeg.log" 2>&1 ||
        { tail -n 40 "$work/ffmpeg.log" >&2; exit 1; }
    # What the module's licence needs beside it: FFmpeg and x264 are GPL.
    mkdir -p "$prefix/share/licenses"
    cp "$ffmpeg/COPYING.GPLv2" "$prefix/share/licenses/GPL-2.txt"
    cp "$vpx/LICENSE" "$prefix/share/licenses/libvpx.txt"

    echo "$recipe" >"$prefix/built"
    exit 0
fi
[ "$step" = fetch ] || { echo "$usage" >&2; exit 2; }
if [ -f "$src/fetched" ] && [ "$(head -n 1 "$src/fetched")" = "$pins" ]; then
    exit 0
fi
command -v dpkg-source >/dev/null || {
    echo "libraries.sh: dpkg-source is missing (Debian: dpkg-dev)" >&2
    exit 1
}
mkdir -p "$src"
src=$(cd "$src" && pwd)

# The private apt: deb-src for every deb entry of the machine's sources.
apt=$src/apt
rm -rf "$apt"
mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
: >"$apt/sources.list"
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] || continue
    sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$list" >>"$apt/sources.list"
done
n=0
for sources in /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] || continue
    n=$((n + 1))
    # deb822: a stanza's Types become deb-src; stanzas without deb dropped.
    awk 'BEGIN { RS = "" }
         { n = split($0, line, "\n"); keep = 0; out = ""
           for (i = 1; i <= n; i++) {
               if (line[i] ~ /^Types:/ && (" " substr(line[i], 7) " ") ~ /[ \t]deb[ \t]/) {
                   keep = 1; line[i] = "Types: deb-src"
               }
               out = out line[i] "\n"
           }
           if (keep) printf "%s\n", out }' \
        "$sources" >"$apt/sources.list.d/$n.sources"
done
set -- -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/sources.list.d" \
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Debug::NoLocking=1
[ "$(id -u)" = 0 ] && set -- "$@" -o APT::Sandbox::User=root
# An archive of the machine's that has no sources is no reason to stop:
# what matters is that the pinned packages are found below.
apt-get "$@" -qq update || echo "libraries.sh: apt-get update reported errors; going on" >&2

fetch() { # PACKAGE APT-OPTIONS... -> the unpacked folder's path on stdout
    package=$1
    shift
    pinned=$(echo "$pins" | tr ' ' '\n' | sed -n "s/^$package=//p")
    versions=$(apt-cache "$@" showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
    # The pinned version first, then the same upstream release's newest first.
    candidates=$(for v in $versions; do
        [ "$v" = "$pinned" ] && echo "$v"
    done
    for v in $versions; do
        [ "$v" != "$pinned" ] && [ "${v%-*}" = "${pinned%-*}" ] && echo "$v"
    done | sort -r -V)
    for version in $candidates; do
        upstream=${version#*:}
        folder=$src/$package-${upstream%-*}  # as dpkg-source unpacks it
        [ -d "$folder" ] ||
            (cd "$src" && apt-get "$@" -qq source "$package=$version" >/dev/null 2>&1) || continue
        [ "$version" = "$pinned" ] || echo "libraries.sh: $package $pinned is not in the archive; took $version" >&2
        echo "$folder"
        return 0
    done
    echo "libraries.sh: cannot fetch the source of $package ${pinned%-*} from this machine's archives" \
        "(they list: $(echo $versions))" >&2
    exit 1
}

fetched=$pins
for package in $packages; do
    folder=$(fetch "$package" "$@")
    fetched="$fetched
$package ${folder##*/}"
done
echo "$fetched" >"$src/fetched"
