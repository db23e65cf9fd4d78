#!/usr/bin/env bash
# Builds the installer: build/i686 (the 32-bit executable we ship) and
# build/x86_64 (the same sources plus the tests, run under wine64). Both are
# configured with loopback servers; pass --release for build/release-i686 with
# the release settings (never run here). Settings for the release build follow
# --release as -DNAME=VALUE; VEXARO_PACKAGE_PUBKEY is required (or
# -DVEXARO_PACKAGE_UNSIGNED=ON); with VEXARO_SIGN_CERT and VEXARO_SIGN_KEY (and
# optionally VEXARO_SIGN_TIMESTAMP_URL) the installer is signed (Authenticode,
# SHA-256):
#   scripts/build.sh --release -DVEXARO_PACKAGE_PUBKEY=<key> -DVEXARO_SIGN_CERT=cert.pem \
#     -DVEXARO_SIGN_KEY=key.pem
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
bash scripts/setup.sh
. scripts/deps-env.sh

LOOPBACK_DNS="127.0.0.1;127.0.0.1;127.0.0.1;127.0.0.1;127.0.0.1;127.0.0.1;127.0.0.1;127.0.0.1;127.0.0.1"
# The test signing key: its private half is the fixture tests/fixtures/signing/test-package-key.pem.
TEST_PUBKEY="$(cat tests/fixtures/signing/test-package-key.pub)"
LOOPBACK=(-DVEXARO_PACKAGE_HOST=pkg.vexaro.test:18443 -DVEXARO_STATS_HOST=stats.vexaro.test:18444
          "-DVEXARO_DNS_RETRY_LIST=$LOOPBACK_DNS" "-DVEXARO_PACKAGE_PUBKEY=$TEST_PUBKEY")

configure() {  # dir toolchain extra...
  local dir="$1" arch="$2"; shift 2
  cmake --no-warn-unused-cli -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch.cmake" \
    -DVEXARO_DEPS_PREFIX="$DEPS_PREFIX" -DVEXARO_LZMA_PREFIX="$LZMA_PREFIX" "$@" >/dev/null
}

if [ "${1:-}" = "--release" ]; then
  shift
  configure build/release-i686 i686 "$@"
  cmake --build build/release-i686
  exit 0
fi

configure build/i686 i686 "${LOOPBACK[@]}"
cmake --build build/i686
configure build/x86_64 x86_64 "${LOOPBACK[@]}" -DVEXARO_TESTS=ON \
  -DVEXARO_SHIPPED_EXE="$ROOT/build/i686/app/VexaroSetup.exe"
cmake --build build/x86_64
