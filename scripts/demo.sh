#!/usr/bin/env bash
# The installer at work: builds everything, serves the sample product package
# and a statistics endpoint on 127.0.0.1 (each report is printed with its
# signature check), and runs the installer under Wine in a private prefix,
# clicking through its pages. Uses your display when DISPLAY is set, otherwise
# a virtual one. Screenshots of every page go to build/demo/shots/.
# Everything it starts is stopped when it ends.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

bash scripts/build.sh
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
