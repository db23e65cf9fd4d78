#!/usr/bin/env bash
# The speed targets as benchmarks, each printing one ratio from this run (see
# tests/bench/run_benchmarks.py). Like test.sh it does all set-up: both
# builds, a private Wine prefix on a virtual display; everything it started is
# stopped at the end. Inside `eval "$(scripts/dev-test.sh NAME env)"` it uses
# that build folder, prefix and display instead.
#   bash scripts/bench.sh [--only paint|unpack|download|install|window|exit|responsiveness ...]
#   bash scripts/bench.sh --only collector     the report collector alone (native, no Wine)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

if [ "$*" = "--only collector" ]; then
  bash scripts/setup.sh --native >/dev/null
  exec python3 tests/bench/collector_bench.py
fi

XVFB_PID=""
OWN_PREFIX=""
cleanup() {
  if [ -n "$OWN_PREFIX" ]; then bash scripts/wine-prefix.sh destroy || true; fi
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT

if [ -z "${VX_BUILD_DIR:-}" ]; then
  bash scripts/build.sh
  export VX_BUILD_DIR="$ROOT/build/x86_64"
  . scripts/wine-env.sh
  . scripts/xvfb.sh
  start_xvfb
  OWN_PREFIX=1
  bash scripts/wine-prefix.sh create
fi
export VX_SOURCE_DIR="$ROOT"
export PYTHONPATH="$ROOT/tests/harness:$ROOT/tests/servers${PYTHONPATH:+:$PYTHONPATH}"
cmake --build "$VX_BUILD_DIR" --target toolkit_demo install_unpack_bench net_bench_download \
  bench_thread_cpu bench_bare_window bench_responsiveness_probe VexaroSetup vx_sample_package \
  shell_window >/dev/null
python3 tests/bench/run_benchmarks.py "$@"
# Without --only, the report collector's targets too.
if [ "$#" -eq 0 ]; then
  python3 tests/bench/collector_bench.py
fi
