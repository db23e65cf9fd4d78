#!/usr/bin/env bash
# Runs every test from a fresh machine: set-up, both builds and the native fuzz
# build, a private Wine prefix on a virtual display, then ctest. Stops only what
# it started.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
bash scripts/build.sh
bash scripts/fuzz.sh --build
# The report collector: a native program with its own build.
cmake -S server -B build/server -G Ninja >/dev/null
cmake --build build/server
. scripts/wine-env.sh

XVFB_PID=""
cleanup() {
  bash scripts/wine-prefix.sh destroy || true
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT

. scripts/xvfb.sh
start_xvfb

bash scripts/wine-prefix.sh create
status=0
ctest --test-dir build/x86_64 --output-on-failure -j2 "$@" || status=$?
# The fuzz targets (native, sanitizers): every seed and regression input, then
# a short run each.
ctest --test-dir build/fuzz --output-on-failure -j2 "$@" || status=$?
ctest --test-dir build/server --output-on-failure -j2 "$@" || status=$?
exit "$status"
