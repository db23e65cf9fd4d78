#!/usr/bin/env bash
# Size of the shipped installer (stripped, as built) and its largest parts, from
# the linker map; fails above the budget. Usage: size-report.sh [BUILD_DIR] [--budget BYTES]
# BUILD_DIR defaults to build/i686 (made by scripts/build.sh).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build/i686"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then BUILD="$1"; shift; fi
exec python3 "$ROOT/tests/app/size_report.py" "$BUILD/app/VexaroSetup.exe" "$@"
