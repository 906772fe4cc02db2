#!/usr/bin/env bash
# The player's windows-and-tools path through the application probe: on the map screen of a new
# game, the System button's menu opens the information and speed windows; in business hours each
# box of the bottom bar opens its window of the window registry; on a building site the upper
# left panel's first tool opens the rail tool, which shows the ghost of its track under the pointer,
# and a drag on the map issues its track command at the current tick; in a new game on the station
# site map, a click on the map over a station opens the station window.
#   path_three_test.sh --headless PROBE   SDL's dummy drivers; clicks and drags pushed as events
#   path_three_test.sh --x11 PROBE        a virtual X server; xdotool clicks and drags
#                                         (exit 77 when a tool is missing)
#   path_three_test.sh --inner PROBE DIR  the X11 case inside the running X server
set -euo pipefail

# shellcheck source=probe_session.sh
source "$(dirname "$0")/probe_session.sh"
take_path_args "$@"
probe_args=(--renderer)

expect_top() {
  local state
  state=$(ask state)
  [ "$(field top "$state")" = "$1" ] || { echo "$2: expected window $1: $state"; exit 1; }
}

path_three() {
  start_probe
  ask "frames 2" >/dev/null
  new_game
  idle=$(field top "$state")

  # The System button's menu: the information and the speed window. Closing one brings the menu
  # back; Escape closes the menu too.
  for item in 164:info 165:speed; do
    click "$(where 136)"
    click "$(where "${item%%:*}")"
    expect_top "${item#*:}" "System menu item ${item%%:*}"
    press_key Escape
    press_key Escape
    expect_top "$idle" "after the ${item#*:} window"
  done

  # The bottom bar, in business hours (the bank and the stock exchange are closed outside them).
  ask office >/dev/null
  for box in 137:sales_bar 138:report 139:subsidiaries 140:growth 141:stock_market 142:bank; do
    click "$(where "${box%%:*}")"
    expect_top "${box#*:}" "bottom-bar box ${box%%:*}"
    if [ "${box%%:*}" = 137 ]; then
      # The sales bar stays over the map; its box grows it twice more, then closes it.
      for _ in 1 2 3; do click "$(where 137)"; done
    else
      press_key Escape
    fi
    expect_top "$idle" "after the ${box#*:} window"
  done

  # The rail tool on a building site: its ghost follows the pointer, a drag builds.
  ask site >/dev/null
  ask "frames 2" >/dev/null
  click "$(where 128)"
  expect_top submenu_trains "the upper left panel"
  click "$(where 256)"
  expect_top tool_rail "the first tool of the upper panel"
  centre=$(ask mapcentre); centre=${centre#at }
  read -r cx cy <<<"$centre"
  pointer_move "$cx $cy"
  state=$(ask state)
  [ "$(field ghost "$state")" = "place/painted" ] || { echo "no ghost of the track under the pointer: $state"; exit 1; }
  journal=$(field journal "$state")
  pointer_down "$cx $cy"
  pointer_move "$((cx + 64)) $((cy + 32))"
  pointer_up "$((cx + 64)) $((cy + 32))"
  state=$(ask state)
  echo "after the drag: $state"
  [ "$(field journal "$state")" = "$((journal + 1))" ] || { echo "the drag issued no command: $state"; exit 1; }
  [ "$(field last "$state")" = "track_drag@$(field ticks "$state")" ] ||
    { echo "the track command is not the last one or not at the current tick: $state"; exit 1; }

  # A click on the map over a station: the second map of the list, a station built on its rail.
  # The rail tool closes first: the game ends to the title only without a modal window.
  press_key Escape
  expect_top submenu_trains "after the rail tool"
  back_to_title
  title_pick 160 1002 "the second map row started no game"
  idle=$(field top "$state")
  [ "$idle" != station_window ] || { echo "the station window is open before the click: $state"; exit 1; }
  station=$(ask station)
  [ "${station%% *}" = "at" ] || { echo "no station on the site: $station"; exit 1; }
  click "${station#at }"
  expect_top station_window "the map click on the station"
  stop_probe
}

run_in_mode path_three 1600x900x24
