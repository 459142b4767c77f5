#!/usr/bin/env bash
# Detached signatures of a release, made with throwaway keys: an OpenPGP key
# (Sequoia's sq) and a self-signed code-signing certificate (PKCS#12).
# scripts/release, given both, signs SHA256SUMS (SHA256SUMS.sig, which sq
# verifies against the key's certificate) and, with Authenticode, the
# program, its DLLs, the uninstaller and the installer (each of which
# osslsigncode verifies against the certificate). Removing the signatures
# (osslsigncode remove-signature) gives back the unsigned release's bytes,
# file for file.
#   signing.sh SOURCE_TREE UNSIGNED_DIST UNSIGNED_UNINSTALLER
set -euo pipefail
root=$(cd "$1" && pwd)
unsigned=$(cd "$2" && pwd)
unsigned_uninstaller=$3
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

work=$(mktemp -d /tmp/ringlatch-signing.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The throwaway keys.
sq key generate --userid "Ringlatch release test <kontakt@ringlatch.example>" \
    --export "$work/release.pgp" >/dev/null 2>&1 || fail "sq could not make a key"
sq key extract-cert --output "$work/release.cert" "$work/release.pgp" ||
    fail "sq could not extract the key's certificate"
openssl req -x509 -newkey rsa:3072 -nodes -days 30 -subj "/CN=Korvane test code signing/O=Korvane" \
    -addext "extendedKeyUsage=codeSigning" -keyout "$work/code.key" -out "$work/code.pem" \
    >/dev/null 2>&1 || fail "openssl could not make a certificate"
printf 'test' >"$work/password"
openssl pkcs12 -export -inkey "$work/code.key" -in "$work/code.pem" -passout file:"$work/password" \
    -out "$work/code.p12" || fail "openssl could not make the PKCS#12 file"

RINGLATCH_SIGN_OPENPGP_KEY=$work/release.pgp RINGLATCH_SIGN_PKCS12=$work/code.p12 \
    RINGLATCH_SIGN_PKCS12_PASSWORD_FILE=$work/password \
    "$root/scripts/release" >"$work/release.log" 2>&1 || {
    tail -30 "$work/release.log" >&2
    fail "the signed release failed"
}
dist=$root/dist
[ -f "$dist/SHA256SUMS.sig" ] || fail "no SHA256SUMS.sig"
sq verify --signer-cert "$work/release.cert" --detached "$dist/SHA256SUMS.sig" "$dist/SHA256SUMS" \
    >"$work/verify.log" 2>&1 || fail "sq does not verify SHA256SUMS.sig: $(cat "$work/verify.log")"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not agree with the signed files"
echo "ok - SHA256SUMS.sig: sq verifies it with the key's certificate, and SHA256SUMS the files"

# Every signed PE file: verified, then unsigned again, compared with the
# unsigned release.
verify_and_unsign() { # signed unsigned label
    osslsigncode verify -CAfile "$work/code.pem" -in "$1" >"$work/ossl.log" 2>&1 ||
        fail "$3: osslsigncode does not verify it: $(tail -5 "$work/ossl.log")"
    osslsigncode remove-signature -in "$1" -out "$work/stripped" >/dev/null 2>&1 ||
        fail "$3: the signature cannot be removed"
    cmp -s "$work/stripped" "$2" || fail "$3: without its signature it is not the unsigned file"
    rm -f "$work/stripped"
}
version=$(dpkg-deb -f "$dist"/ringlatch_*.deb Version)
setup=$(cd "$dist" && ls Ringlatch_1-*-setup.exe)
zip=$(cd "$dist" && ls Ringlatch_1-*-win64.zip)
osslsigncode verify -CAfile "$work/code.pem" -in "$dist/$setup" >"$work/ossl.log" 2>&1 ||
    fail "$setup: osslsigncode does not verify it: $(tail -5 "$work/ossl.log")"
verify_and_unsign "$root/build-release-windows/Uninstall.exe" "$unsigned_uninstaller" Uninstall.exe
# What the zip and the installer hold (7-Zip reads NSIS installers, the
# uninstaller included): every program and DLL signed, and the same bytes as
# in the unsigned release once the signature is removed; everything else the
# same bytes. (The packages themselves differ only by those signatures.)
compare_unpacked() { # label signed-folder plain-folder
    local count=0 file relative
    [ "$(cd "$2" && find . -type f | sort)" = "$(cd "$3" && find . -type f | sort)" ] ||
        fail "$1: the signed package holds other files than the unsigned one"
    while IFS= read -r -d '' file; do
        relative=${file#"$2/"}
        verify_and_unsign "$file" "$3/$relative" "$1: $relative"
        count=$((count + 1))
    done < <(find "$2" \( -name '*.dll' -o -name '*.exe' \) -print0 | sort -z)
    (cd "$2" && find . -type f ! -name '*.dll' ! -name '*.exe' | sort) | while read -r file; do
        cmp -s "$2/$file" "$3/$file" || fail "$1: $file differs"
    done
    echo "$count"
}
mkdir -p "$work/zip-signed" "$work/zip-plain" "$work/setup-signed" "$work/setup-plain"
unzip -q "$dist/$zip" -d "$work/zip-signed"
unzip -q "$unsigned/$zip" -d "$work/zip-plain"
in_zip=$(compare_unpacked "$zip" "$work/zip-signed" "$work/zip-plain")
(cd "$work/setup-signed" && 7zz x -y "$dist/$setup" >/dev/null) || fail "7-Zip cannot unpack $setup"
(cd "$work/setup-plain" && 7zz x -y "$unsigned/$setup" >/dev/null) || fail "7-Zip cannot unpack the unsigned $setup"
rm -rf "$work/setup-signed/\$PLUGINSDIR" "$work/setup-plain/\$PLUGINSDIR"
in_setup=$(compare_unpacked "$setup" "$work/setup-signed" "$work/setup-plain")
echo "ok - Authenticode: the installer, the uninstaller, the $in_zip programs and DLLs of the zip" \
    "and the $in_setup of the installer verify, and without their signatures are the unsigned" \
    "release's bytes"
cmp -s "$dist/ringlatch_${version}_amd64.deb" "$unsigned/ringlatch_${version}_amd64.deb" ||
    fail "the .deb differs when the release is signed"
echo "ok - the .deb is the same bytes, signed release or not"
