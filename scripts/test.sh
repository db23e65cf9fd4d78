#!/usr/bin/env bash
# Runs every test from a fresh machine: set-up, both builds, a private Wine
# prefix on a virtual display, then ctest. Stops only what it started.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
bash scripts/build.sh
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
ctest --test-dir build/x86_64 --output-on-failure -j2 "$@"
