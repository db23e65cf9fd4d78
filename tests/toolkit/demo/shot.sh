#!/usr/bin/env bash
# Screenshot of the wizard layout under the dev Xvfb display, plus the painted
# surface with its true alpha. Usage: tests/toolkit/demo/shot.sh NAME
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
NAME="${1:-toolkit}"
cd "$ROOT"
scripts/dev-test.sh "$NAME" build toolkit_demo >/dev/null
eval "$(scripts/dev-test.sh "$NAME" env)"
DEMO="$VX_BUILD_DIR/tests/toolkit/toolkit_demo.exe"
mkdir -p docs
cd skin
wine "$DEMO" show 0 >/dev/null 2>&1 &
PID=$!
for _ in $(seq 50); do
  WID=$(xdotool search --onlyvisible --name "^toolkit demo$" 2>/dev/null | head -1 || true)
  [ -n "$WID" ] && break
  sleep 0.2
done
sleep 2
eval "$(xdotool getwindowgeometry --shell "$WID")"
import -window root -crop "$((WIDTH + 40))x$((HEIGHT + 40))+$((X - 20))+$((Y - 20))" "$ROOT/docs/toolkit-window.png"
xdotool windowactivate --sync "$WID" key alt+F4 2>/dev/null || true
wait "$PID" || true
wine "$DEMO" save "Z:${ROOT//\//\\}\\docs\\toolkit-window-surface.png" 0
