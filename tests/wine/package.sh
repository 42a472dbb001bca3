#!/usr/bin/env bash
# The zip, as CPack makes it in the Windows build's tree: one folder with
# both programs and the video DLL stripped and unsigned, README.txt (which
# says so), LICENSE.txt and LICENSE-video.txt in Windows' line ends, a
# SHA-256 file beside it, running where it is unpacked; README.txt with
# the version and the keys of the program. Then the packages signed with a
# throwaway certificate made here (windows/sign.sh): every program, the DLL
# and the installer pass osslsigncode's verification.
#   package.sh GLORIVANT.EXE GLORIVANT RECORDING_CHECK WORKDIR
source "$(dirname "$0")/common.sh"
command -v cpack >/dev/null || { echo "skipped: cpack is not installed"; exit 77; }

(cd "$(dirname "$exe")" && env -u GLORIVANT_SIGN_PKCS12 cpack -G ZIP -B "$work/package" >"$work/cpack.log" 2>&1) ||
  fail "cpack: $(tail -n 5 "$work/cpack.log")"
(cd "$work/package" && sha256sum -c --quiet ./*.sha256) || fail "the packages' SHA-256 files do not match"
zip=$(ls "$work"/package/glorivant-*-windows-x86_64.zip)
mkdir -p "$work/unpacked" && (cd "$work/unpacked" && cmake -E tar xf "$zip")
folder=$work/unpacked/$(basename "$zip" .zip)
listing=$(cd "$work/unpacked" && find . -type f | sort | tr '\n' ' ')
top=./$(basename "$zip" .zip)
[ "$listing" = "$top/LICENSE-video.txt $top/LICENSE.txt $top/README.txt $top/glorivant-video.dll $top/glorivant.exe $top/glorivantw.exe " ] ||
  fail "the zip holds: $listing"
for program in glorivant.exe glorivantw.exe glorivant-video.dll; do
  if [ -n "$(x86_64-w64-mingw32-nm "$folder/$program" 2>/dev/null | head -n 1)" ]; then
    fail "$program in the zip is not stripped"
  fi
done
for program in glorivant.exe glorivantw.exe glorivant-video.dll; do
  x86_64-w64-mingw32-objdump -p "$folder/$program" >headers.txt
  grep -q '^Time/Date[[:space:]]*Thu Jan  1 00:00:00 1970' headers.txt ||
    fail "$program in the zip has a time stamp (strip's): builds differ"
done
grep -q $'\r$' "$folder/README.txt" || fail "README.txt in the zip has no Windows line ends"
! grep -qv $'\r$' "$folder/README.txt" || fail "README.txt has lines without Windows' line end"
# Its words from what the program says about itself: the version (the
# zip's), the keys, no blank left unfilled.
version=${zip##*/glorivant-} version=${version%-windows-x86_64.zip}
[ "$(head -n 1 "$folder/README.txt")" = "glorivant $version for Windows"$'\r' ] ||
  fail "README.txt's title is $(head -n 1 "$folder/README.txt"), not of version $version"
grep -q '^  F12  *Save the screen as .* in the Pictures' "$folder/README.txt" || fail "README.txt does not give F12's key"
! grep -q '@[A-Z_]*@' "$folder/README.txt" || fail "README.txt has a blank not filled in"
grep -q 'not signed' "$folder/README.txt" || fail "README.txt does not say that the programs are not signed"
"$linux" --headless --frames 52 --screenshot l52.png
wine "$folder/glorivant.exe" --headless --frames 52 --screenshot zip52.png --record zip52.mp4 ||
  fail "glorivant.exe from the zip"
cmp -s zip52.png l52.png || fail "glorivant.exe from the zip draws another frame 52"
[ -s zip52.mp4 ] || fail "glorivant.exe from the zip records no video"
echo "package: $(basename "$zip"), $(($(stat -c %s "$zip") / 1024)) KiB: glorivant.exe, glorivantw.exe," \
  "glorivant-video.dll (stripped), README.txt, LICENSE.txt, LICENSE-video.txt"

# Signed: a throwaway certificate for code signing, its key behind a
# password in a file; the packages made again with it in the environment.
for tool in osslsigncode openssl; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (signing)"; exit 77; }
done
if osslsigncode verify -in "$folder/glorivant.exe" >/dev/null 2>&1; then
  fail "glorivant.exe is signed by default"
fi
keys=$work/keys
mkdir -p "$keys"
printf 'throwaway\n' >"$keys/password"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/key.pem" -out "$keys/cert.pem" -days 2 \
  -subj '/CN=glorivant test signer' -addext extendedKeyUsage=codeSigning >/dev/null 2>&1 || fail "no test certificate"
openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -out "$keys/signer.p12" \
  -passout "file:$keys/password" || fail "no PKCS#12 file"
generators=ZIP
command -v makensis >/dev/null && generators="ZIP;NSIS64"
(cd "$(dirname "$exe")" && GLORIVANT_SIGN_PKCS12=$keys/signer.p12 GLORIVANT_SIGN_PASSWORD_FILE=$keys/password \
  cpack -G "$generators" -B "$work/signed" >"$work/cpack-signed.log" 2>&1) ||
  fail "cpack, signing: $(tail -n 5 "$work/cpack-signed.log")"
(cd "$work/signed" && sha256sum -c --quiet ./*.sha256) || fail "the signed packages' SHA-256 files do not match"
mkdir -p "$work/signed-unpacked" && (cd "$work/signed-unpacked" && cmake -E tar xf "$work"/signed/glorivant-*.zip)
signed="$work/signed-unpacked/$(basename "$zip" .zip)"
files="$signed/glorivant.exe $signed/glorivantw.exe $signed/glorivant-video.dll"
[ "$generators" = ZIP ] || files="$files $(ls "$work"/signed/glorivant-*-windows-x86_64.exe)"
for file in $files; do
  osslsigncode verify -CAfile "$keys/cert.pem" -in "$file" >verify.txt 2>&1 ||
    fail "$(basename "$file") is not signed: $(tail -n 3 verify.txt)"
done
wine "$signed/glorivant.exe" --headless --frames 52 --screenshot signed52.png || fail "the signed glorivant.exe"
cmp -s signed52.png l52.png || fail "the signed glorivant.exe draws another frame 52"
echo "signed with a test certificate: $(echo "$files" | wc -w) files pass osslsigncode verify"
