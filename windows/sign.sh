#!/bin/sh
# Signs Windows programs, DLLs and installers in place (Authenticode,
# SHA-256) with osslsigncode, by the certificate and key in a PKCS#12 file:
#   GLORIVANT_SIGN_PKCS12=FILE [GLORIVANT_SIGN_PASSWORD_FILE=FILE]
#   [GLORIVANT_SIGN_TIMESTAMP_URL=URL] sign.sh FILE...
# Called by the package's install step and by the installer's build
# (windows.cmake) when a certificate is given. The certificate is never
# part of the sources: one inside them is refused.
set -eu
pkcs12=${GLORIVANT_SIGN_PKCS12:?sign.sh: GLORIVANT_SIGN_PKCS12 names no certificate}
command -v osslsigncode >/dev/null || {
  echo "sign.sh: osslsigncode is missing (Debian: osslsigncode)" >&2
  exit 1
}
[ -r "$pkcs12" ] || { echo "sign.sh: cannot read the certificate $pkcs12" >&2; exit 1; }
# Inside the sources only where git ignores it (a build folder), so that it
# cannot be committed.
sources=$(cd "$(dirname "$0")/.." && pwd -P)
real=$(cd "$(dirname "$pkcs12")" && pwd -P)/$(basename "$pkcs12")
case $real in
"$sources"/*)
  git -C "$sources" check-ignore -q "$real" 2>/dev/null || {
    echo "sign.sh: the certificate $pkcs12 is in the sources, where it could be committed; keep it elsewhere" >&2
    exit 1
  }
  ;;
esac
password=
[ -z "${GLORIVANT_SIGN_PASSWORD_FILE:-}" ] || password=$GLORIVANT_SIGN_PASSWORD_FILE
for file; do
  osslsigncode sign -pkcs12 "$pkcs12" ${password:+-readpass "$password"} -h sha256 -n glorivant \
    ${GLORIVANT_SIGN_TIMESTAMP_URL:+-ts "$GLORIVANT_SIGN_TIMESTAMP_URL"} -in "$file" -out "$file.signed" >/dev/null || {
    rm -f "$file.signed"
    echo "sign.sh: $file could not be signed" >&2
    exit 1
  }
  mv -f "$file.signed" "$file"
done
