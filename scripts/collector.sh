#!/usr/bin/env bash
# Builds the report collector (native, build/server) and runs it with the
# given settings, e.g.
#   bash scripts/collector.sh --config=/etc/vexaro/collector.conf
#   bash scripts/collector.sh --hash-token < token.txt
# Its packages come from scripts/setup.sh --native.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
if [ ! -f /usr/include/boost/beast.hpp ] || [ ! -f /usr/include/sqlite3.h ]; then
  bash scripts/setup.sh --native >/dev/null
fi
cmake -S server -B build/server -G Ninja >/dev/null
cmake --build build/server --target collector >/dev/null
exec build/server/collector "$@"
