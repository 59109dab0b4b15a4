#!/usr/bin/env bash
# Signed copies of the Windows test program for the Authenticode cases, with
# two throw-away signers made here (never trusted anywhere but a test wine prefix):
#   sign-win32-copies.sh PROGRAM.exe OUTPUT-FOLDER
set -euo pipefail
exe="$1"
out="$2"
mkdir -p "$out"
for signer in a b; do
    if [ ! -f "$out/$signer.der" ]; then
        openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 \
            -keyout "$out/$signer.key" -out "$out/$signer.pem" \
            -subj "/CN=Kestrel test signer $signer" \
            -addext "keyUsage=critical,digitalSignature" \
            -addext "extendedKeyUsage=codeSigning" 2>/dev/null
        openssl x509 -in "$out/$signer.pem" -outform DER -out "$out/$signer.der"
    fi
done

sign() {
    rm -f "$3"
    osslsigncode sign -certs "$out/$1.pem" -key "$out/$1.key" -h sha256 -n "Kestrel test" \
        -in "$2" -out "$3" >/dev/null
}
sign a "$exe" "$out/signed-launcher.exe"
sign a "$exe" "$out/updater-a.exe"
sign b "$exe" "$out/updater-b.exe"
sign a "$exe" "$out/updater-tampered.exe"
cp "$exe" "$out/updater-unsigned.exe"
# One bit of the code changed after signing.
python3 - "$out/updater-tampered.exe" <<'PY'
import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(0x1000)
    b = f.read(1)
    f.seek(0x1000)
    f.write(bytes([b[0] ^ 1]))
PY
