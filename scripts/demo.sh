#!/usr/bin/env bash
# The installer at work: builds everything, serves the sample product package
# on 127.0.0.1 with the report collector (server/) as the statistics server,
# and runs the installer under Wine in a private prefix, clicking through its
# pages; it ends with the funnel of this install and the dashboard's address.
# Uses your display when DISPLAY is set, otherwise a virtual one. Screenshots
# of every page go to build/demo/shots/.
# Everything it starts is stopped when it ends.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

bash scripts/build.sh
# The statistics server is the report collector (native build).
cmake -S server -B build/server -G Ninja >/dev/null
cmake --build build/server --target collector >/dev/null
export VX_SOURCE_DIR="$ROOT" VX_BUILD_DIR="$ROOT/build/x86_64"
export PYTHONPATH="$ROOT/tests/harness:$ROOT/tests/servers${PYTHONPATH:+:$PYTHONPATH}"

XVFB_PID=""
MANAGED=(--managed)
cleanup() {
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  . scripts/xvfb.sh
  start_xvfb
  MANAGED=()
  echo "no DISPLAY: running on the virtual display $DISPLAY"
fi

mkdir -p build/demo
python3 tests/ui/e2e/demo.py --out "$ROOT/build/demo" "${MANAGED[@]}" "$@"
