#!/usr/bin/env bash
# A run of unchanged frames in a real window with vsync on a virtual X server: none of them is
# drawn, and each one waits once for the display's refresh (counted by the probe, not timed).
#   refresh_wait_test.sh PROBE     (exit 77: Xvfb missing, skipped)
set -euo pipefail
probe=$1
frames=30
out=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEO_DRIVER=x11 \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  bash "$(dirname "$0")/../../../../scripts/own_x_server.sh" 1024x768x24 "$probe" --refresh-waits "$frames")
echo "$out"
want="presents $frames drawn 0 waits $frames"
if ! grep -qx "$want" <<<"$out"; then
  echo "expected: $want"
  exit 1
fi
