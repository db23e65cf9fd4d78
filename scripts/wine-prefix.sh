#!/usr/bin/env bash
# Creates the test prefix: Chinese font substitute, the loopback host names in
# its hosts file and the test CA trusted in the current user's root store.
# Usage: wine-prefix.sh create|destroy
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$ROOT/scripts/wine-env.sh"
BUILD="${VX_BUILD:-$ROOT/build/x86_64}"

case "${1:-create}" in
  create)
    rm -rf "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
      /v '微软雅黑' /t REG_SZ /d 'Noto Sans CJK SC' /f >/dev/null 2>&1
    python3 "$ROOT/tests/harness/loopback_hosts.py" "$WINEPREFIX"
    bash "$ROOT/tests/servers/make_certs.sh" "$BUILD/test-certs" >/dev/null
    wine "$BUILD/tests/harness/trust_ca.exe" "$(winepath -w "$BUILD/test-certs/ca.pem")"
    wineserver -w
    ;;
  destroy)
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    ;;
esac
