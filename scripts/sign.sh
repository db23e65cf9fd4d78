#!/usr/bin/env bash
# Signs a Windows executable in place with Authenticode (SHA-256), using
# Debian's osslsigncode. Usage: sign.sh EXE CERT KEY [TIMESTAMP_URL]
# CERT holds the code-signing certificate (and its intermediates), KEY its
# private key; TIMESTAMP_URL, when given, is an RFC 3161 time-stamp server
# whose counter-signature keeps the signature valid after CERT expires.
set -euo pipefail
EXE="$1" CERT="$2" KEY="$3" TIMESTAMP_URL="${4:-}"
args=(sign -h sha256 -certs "$CERT" -key "$KEY" -n "Vexaro Setup")
if [ -n "$TIMESTAMP_URL" ]; then args+=(-ts "$TIMESTAMP_URL"); fi
rm -f "$EXE.signed"
osslsigncode "${args[@]}" -in "$EXE" -out "$EXE.signed" >/dev/null
mv "$EXE.signed" "$EXE"
