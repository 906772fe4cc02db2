#!/usr/bin/env bash
# The first player path through the application probe: the title screen's System menu, its
# new-game item, the first map row of the list, then the map screen running its ticks.
#   path_one_test.sh --headless PROBE [ARGS]   SDL's dummy drivers; the clicks are pushed as
#                                              platform events
#   path_one_test.sh --x11 PROBE [ARGS]        a virtual X server; xdotool clicks, and the probe's
#                                              grab of the map screen must equal the X server's
#                                              picture (exit 77 when a tool is missing)
#   path_one_test.sh --inner PROBE DIR [ARGS]  the X11 case inside the running X server
# ARGS go to the probe (for example --data FOLDER).
set -euo pipefail

mode=$1 probe=$2
shift 2
if [ "$mode" = "--inner" ]; then
  inner_dir=$1
  shift
fi
probe_args=("$@")

# shellcheck source=probe_session.sh
source "$(dirname "$0")/probe_session.sh"

path_one() {
  start_probe
  ask "frames 2" >/dev/null
  state=$(ask state)
  [ "$(field screen "$state")" = "title" ] || { echo "not on the title screen: $state"; exit 1; }
  click "$(where 160)"
  click "$(where 1001)"
  state=$(ask state)
  [ "$(field screen "$state")" = "map" ] || { echo "the map row started no game: $state"; exit 1; }
  before=$(field ticks "$state")
  ask "frames 120" >/dev/null
  state=$(ask state)
  after=$(field ticks "$state")
  echo "map screen: ticks $before -> $after ($state)"
  [ "$after" -gt "$before" ] || { echo "the ticks did not advance"; exit 1; }
  # The vehicle panel belongs to the map screen of every running game; nothing else may be open.
  case "$(field top "$state")" in
    -|vehicle_panel) ;;
    *) echo "a window is open over the map: $state"; exit 1 ;;
  esac
  grabbed=$(ask "grab $dir/grab.png")
  [ "$grabbed" = "grabbed" ] || { echo "grab failed: $grabbed"; exit 1; }
}

case "$mode" in
  --headless)
    headless_dir
    path_one
    stop_probe
    ;;
  --inner)
    dir=$inner_dir
    path_one
    hex=$(printf '0x%x' "$window")
    import -window "$hex" "$dir/shot.png"
    ae=$(compare -metric AE "$dir/grab.png" "$dir/shot.png" null: 2>&1 || true)
    stop_probe
    [ "${ae%% *}" = "0" ] || { echo "grab and X screen shot differ in ${ae} pixels"; exit 1; }
    echo "grab equals the X server's picture"
    ;;
  --x11)
    need_x11_tools import compare
    rerun_in_xvfb 1600x900x24 --inner "$probe" "$work" "${probe_args[@]}"
    ;;
  *)
    echo "usage: path_one_test.sh --headless|--x11 PROBE" >&2; exit 2 ;;
esac
