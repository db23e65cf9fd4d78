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

DISPLAY_FILE="$(mktemp)"
Xvfb -displayfd 8 -screen 0 1280x1024x24 -nolisten tcp 8>"$DISPLAY_FILE" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 50); do [ -s "$DISPLAY_FILE" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$DISPLAY_FILE")"
rm -f "$DISPLAY_FILE"

bash scripts/wine-prefix.sh create
ctest --test-dir build/x86_64 --output-on-failure -j2 "$@"
