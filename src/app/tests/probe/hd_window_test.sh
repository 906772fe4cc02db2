#!/usr/bin/env bash
# HD mode in a real window: the application probe on a virtual X server presents the fixture
# game's map screen in a 1280x960 window at scale 2 with the HD sprites made from the render kit's
# sprites; the X server's picture of the window (import -window) must equal the HD composer's flat
# image pixel for pixel. Exit 77 when Xvfb, xdotool or ImageMagick is missing.
#   hd_window_test.sh --x11 PROBE
#   hd_window_test.sh --inner PROBE DIR   the case inside the running X server
set -euo pipefail

# shellcheck source=probe_session.sh
source "$(dirname "$0")/probe_session.sh"
take_path_args "$@"
[ "$mode" != "--headless" ] || path_usage
probe_args=(--hd)

hd_window() {
  start_probe
  size=$(sed -n 's/^window [0-9]* \([0-9]*x[0-9]*\)$/\1/p' "$dir/out")
  [ "$size" = "1280x960" ] || { echo "the window is $size, not 1280x960"; exit 1; }
  ask "frames 2" >/dev/null
  new_game
  ask "frames 10" >/dev/null
  flat=$(ask "flat $dir/flat.png")
  echo "$flat"
  case "$flat" in
    "flat 1280x960 map=1 hd_pixels="[1-9]*) ;;
    *) echo "no HD map in the flat image: $flat"; exit 1 ;;
  esac
  # The probe keeps presenting the last frame between commands.
  sleep 0.5
  ae=$(window_differs_from "$dir/flat.png")
  stop_probe
  [ "${ae%% *}" = "0" ] || { echo "the window and the flat image differ in ${ae} pixels"; exit 1; }
  echo "the window shows the composer's flat image"
}

run_in_mode hd_window 1600x1200x24 import compare
