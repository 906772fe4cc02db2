#!/usr/bin/env bash
# The first start on a virtual X screen of 2560x1440: the display size that the platform records
# gives borderless fullscreen and zoom 3, and the settings file says so.
#   first_start_test.sh PROBE     (exit 77: tools missing, skipped)
set -euo pipefail
# shellcheck source=x11_tools.sh
source "$(dirname "$0")/x11_tools.sh"
probe=$1
need_tools Xvfb jq
scratch_work
out=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy \
  bash "$(dirname "$0")/../../../../scripts/own_x_server.sh" "2560x1440x24" "$probe" "$work/DIP.DAT" "$work/user/velkor.json")
echo "$out"
status=0
if [ "$out" != "display 2560x1440 written 1 fullscreen 1 zoom 3" ]; then
  echo "expected: display 2560x1440 written 1 fullscreen 1 zoom 3"; status=1
fi
stored=$(jq -c '[.fullscreen,.zoom]' "$work/user/velkor.json")
if [ "$stored" != "[true,3]" ]; then
  echo "the settings file holds $stored, expected [true,3]"; status=1
fi
exit $status
