#!/usr/bin/env bash
# For developers working side by side: a private build folder, Wine prefix and
# virtual display per NAME, kept between runs for speed.
#   scripts/dev-test.sh NAME build [TARGET...]   configure (once) and build
#   scripts/dev-test.sh NAME ctest [ARGS...]     run ctest with that prefix/display
#   scripts/dev-test.sh NAME env                 print the exports, for `eval`
#   scripts/dev-test.sh NAME stop                stop its wineserver and display
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
NAME="$1"; CMD="$2"; shift 2
cd "$ROOT"
. scripts/deps-env.sh
export VX_BUILD="$ROOT/build/dev-$NAME"
export VX_WINEPREFIX="$VX_BUILD/wineprefix"
. scripts/wine-env.sh

LOOPBACK_DNS="127.0.0.1;127.0.0.1;127.0.0.1;127.0.0.1;127.0.0.1;127.0.0.1;127.0.0.1;127.0.0.1;127.0.0.1"
ensure_display() {
  local f="$VX_BUILD/xvfb.display" pidf="$VX_BUILD/xvfb.pid"
  if [ -f "$pidf" ] && kill -0 "$(cat "$pidf")" 2>/dev/null; then
    export DISPLAY=":$(cat "$f")"; return
  fi
  mkdir -p "$VX_BUILD"; rm -f "$f"
  Xvfb -displayfd 8 -screen 0 1280x1024x24 -nolisten tcp 8>"$f" >/dev/null 2>&1 &
  echo $! > "$pidf"
  for _ in $(seq 50); do [ -s "$f" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$f")"
}
ensure_prefix() {
  [ -f "$WINEPREFIX/system.reg" ] && return
  cmake --build "$VX_BUILD" --target trust_ca >/dev/null
  bash scripts/wine-prefix.sh create
}

case "$CMD" in
  build)
    # The test signing key and liblzma's prefix, as in scripts/build.sh; a folder
    # configured before they existed is configured again.
    TEST_PUBKEY="$(cat tests/fixtures/signing/test-package-key.pub)"
    if [ ! -f "$VX_BUILD/build.ninja" ] ||
       ! grep -q "^VEXARO_PACKAGE_PUBKEY:STRING=$TEST_PUBKEY\$" "$VX_BUILD/CMakeCache.txt" ||
       ! grep -q "^VEXARO_LZMA_PREFIX:.*=$LZMA_PREFIX\$" "$VX_BUILD/CMakeCache.txt"; then
      cmake -S . -B "$VX_BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64.cmake \
        -DVEXARO_DEPS_PREFIX="$DEPS_PREFIX" -DVEXARO_LZMA_PREFIX="$LZMA_PREFIX" -DVEXARO_TESTS=ON \
        -DVEXARO_PACKAGE_HOST=pkg.vexaro.test:18443 -DVEXARO_STATS_HOST=stats.vexaro.test:18444 \
        "-DVEXARO_DNS_RETRY_LIST=$LOOPBACK_DNS" "-DVEXARO_PACKAGE_PUBKEY=$TEST_PUBKEY" >/dev/null
    fi
    if [ $# -gt 0 ]; then cmake --build "$VX_BUILD" --target "$@"; else cmake --build "$VX_BUILD"; fi
    ;;
  ctest)
    ensure_display; ensure_prefix
    ctest --test-dir "$VX_BUILD" --output-on-failure "$@"
    ;;
  env)
    ensure_display; ensure_prefix
    echo "export WINEPREFIX='$WINEPREFIX' WINEARCH=win64 WINEDEBUG=-all DISPLAY='$DISPLAY' VX_BUILD_DIR='$VX_BUILD' VX_SOURCE_DIR='$ROOT'"
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    [ -f "$VX_BUILD/xvfb.pid" ] && kill "$(cat "$VX_BUILD/xvfb.pid")" 2>/dev/null || true
    rm -f "$VX_BUILD/xvfb.pid"
    ;;
esac
