# Sourced: start_xvfb starts a virtual display and sets DISPLAY and XVFB_PID
# (the caller stops it with kill "$XVFB_PID").
start_xvfb() {
  local display_file
  display_file="$(mktemp)"
  Xvfb -displayfd 8 -screen 0 1280x1024x24 -nolisten tcp 8>"$display_file" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$display_file")"
  rm -f "$display_file"
}
