#!/usr/bin/env bash
# cmake --install into a scratch prefix holds every file in its place, and
# the .deb CPack makes holds the same with the right dependencies.
#   install_check.sh BUILD_DIR WORKDIR
set -euo pipefail
build=$1 work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work"

cmake --install "$build" --prefix "$work/root/usr" >"$work/install.log"
expected="bin/glorivant
share/applications/glorivant.desktop
share/doc/glorivant/LICENSE
share/doc/glorivant/README.md
share/icons/hicolor/256x256/apps/glorivant.png
share/man/man6/glorivant.6"
if [ -f "$build/dos/GLORIVAN.EXE" ]; then
  expected="$expected
share/glorivant/GLORIVAN.EXE"
fi
got=$(cd "$work/root/usr" && find . -type f | sed 's|^\./||' | sort)
[ "$got" = "$(echo "$expected" | sort)" ] || fail "installed files differ:
$(diff <(echo "$expected" | sort) <(echo "$got") || true)"
"$work/root/usr/bin/glorivant" --version >/dev/null || fail "the installed program does not run"
if command -v man >/dev/null; then
  man -l "$work/root/usr/share/man/man6/glorivant.6" >/dev/null 2>&1 || fail "the manual page does not render"
fi

command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null || {
  echo "skipped the package: dpkg-dev is not installed"
  exit 0
}
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >cpack.log 2>&1) ||
  fail "cpack: $(tail -n 5 "$work/cpack.log")"
deb=$(ls "$work"/package/*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./usr/||' | sort)
[ "$contents" = "$(echo "$expected" | sort)" ] || fail "the package holds:
$contents"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libpng16 libgif7 libavcodec libavformat libswscale libx11 libc6 libstdc++6; do
  echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
# Installed by dpkg into a scratch root: the files land, dpkg knows them.
mkdir -p "$work/dpkg/var/lib/dpkg/updates" "$work/dpkg/var/lib/dpkg/info"
touch "$work/dpkg/var/lib/dpkg/status"
dpkg --root="$work/dpkg" --force-depends --force-not-root --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1 ||
  fail "dpkg -i: $(tail -n 5 "$work/dpkg.log")"
[ -x "$work/dpkg/usr/bin/glorivant" ] || fail "dpkg did not put bin/glorivant in place"
echo "installed: $(echo "$expected" | wc -l) files; package $(basename "$deb"), Depends: $depends"
