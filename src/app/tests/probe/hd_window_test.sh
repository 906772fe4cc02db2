#!/usr/bin/env bash
# HD mode in a real window: the application probe on a virtual X server presents the fixture
# game's map screen in a 1280x960 window at scale 2 with the HD sprites made from the render kit's
# sprites; the X server's picture of the window (import -window) must equal the HD composer's flat
# image pixel for pixel. Exit 77 when xvfb-run, xdotool or ImageMagick is missing.
#   hd_window_test.sh --x11 PROBE
#   hd_window_test.sh --inner PROBE DIR   the case inside the running X server
set -euo pipefail

mode=$1 probe=$2
probe_args=(--hd)

# shellcheck source=probe_session.sh
source "$(dirname "$0")/probe_session.sh"

case "$mode" in
  --inner)
    dir=$3
    start_probe
    size=$(sed -n 's/^window [0-9]* \([0-9]*x[0-9]*\)$/\1/p' "$dir/out")
    [ "$size" = "1280x960" ] || { echo "the window is $size, not 1280x960"; exit 1; }
    ask "frames 2" >/dev/null
    click "$(where 160)"
    click "$(where 1001)"
    state=$(ask state)
    [ "$(field screen "$state")" = "map" ] || { echo "the map row started no game: $state"; exit 1; }
    ask "frames 10" >/dev/null
    flat=$(ask "flat $dir/flat.png")
    echo "$flat"
    case "$flat" in
      "flat 1280x960 map=1 hd_pixels="[1-9]*) ;;
      *) echo "no HD map in the flat image: $flat"; exit 1 ;;
    esac
    # The probe keeps presenting the last frame between commands.
    sleep 0.5
    import -window "$(printf '0x%x' "$window")" "$dir/shot.png"
    ae=$(compare -metric AE "$dir/flat.png" "$dir/shot.png" null: 2>&1 || true)
    stop_probe
    [ "${ae%% *}" = "0" ] || { echo "the window and the flat image differ in ${ae} pixels"; exit 1; }
    echo "the window shows the composer's flat image"
    ;;
  --x11)
    need_x11_tools import compare
    rerun_in_xvfb 1600x1200x24 --inner "$probe" "$work"
    ;;
  *)
    echo "usage: hd_window_test.sh --x11 PROBE" >&2; exit 2 ;;
esac
