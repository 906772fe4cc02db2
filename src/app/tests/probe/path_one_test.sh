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

# shellcheck source=probe_session.sh
source "$(dirname "$0")/probe_session.sh"
take_path_args "$@"
probe_args=(${path_args[@]+"${path_args[@]}"})

path_one() {
  start_probe
  ask "frames 2" >/dev/null
  state=$(ask state)
  [ "$(field screen "$state")" = "title" ] || { echo "not on the title screen: $state"; exit 1; }
  new_game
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
  # In the X server the grab must equal the X server's picture of the window.
  if [ "$mode" = "--inner" ]; then
    ae=$(window_differs_from "$dir/grab.png")
    stop_probe
    [ "${ae%% *}" = "0" ] || { echo "grab and X screen shot differ in ${ae} pixels"; exit 1; }
    echo "grab equals the X server's picture"
  else
    stop_probe
  fi
}

run_in_mode path_one 1600x900x24 import compare
