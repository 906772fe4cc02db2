#!/usr/bin/env bash
# The fourth player path through the application probe: a new game from the System menu, then the
# map screen's panel buttons and wheel: the main view's second-view button opens the second view
# and closes it again, the wheel over the main map view zooms it in and out, and an option changed
# in the System menu's options window is in the settings file once the writer has written it (jq).
#   path_four_test.sh --headless PROBE [ARGS]   SDL's dummy drivers; the clicks are pushed as
#                                               platform events
#   path_four_test.sh --x11 PROBE [ARGS]        a virtual X server; xdotool clicks (exit 77 when a
#                                               tool is missing)
#   path_four_test.sh --inner PROBE DIR [ARGS]  the X11 case inside the running X server
# ARGS go to the probe (for example --data FOLDER).
set -euo pipefail

# shellcheck source=probe_session.sh
source "$(dirname "$0")/probe_session.sh"
take_path_args "$@"
probe_args=(${path_args[@]+"${path_args[@]}"})

expect_zoom() {
  state=$(ask state)
  [ "$(field zoom "$state")" = "$1" ] || { echo "$2: zoom $(field zoom "$state"), wanted $1 ($state)"; exit 1; }
}

path_four() {
  start_probe
  ask "frames 2" >/dev/null
  new_game
  [ "$(field views "$state")" = "1" ] || { echo "the map screen does not start with one view: $state"; exit 1; }
  # The second-view button of the main view's panel.
  click "$(where 154)"
  state=$(ask state)
  echo "after the second-view button: $state"
  [ "$(field views "$state")" = "2" ] || { echo "the second-view button opened no second view"; exit 1; }
  click "$(where 154)"
  state=$(ask state)
  [ "$(field views "$state")" = "1" ] || { echo "the second-view button did not close the second view: $state"; exit 1; }

  expect_zoom 1/1 "the second view closed"

  # Over the map the wheel steps the zoom: magnified twice, back to normal, then half size.
  centre=$(ask mapcentre); centre=${centre#at }
  wheel_turn "$centre" 1
  expect_zoom 1/2 "one notch up"
  wheel_turn "$centre" -1
  expect_zoom 1/1 "one notch down"
  wheel_turn "$centre" -1
  expect_zoom 2/1 "a second notch down"
  echo "wheel over the map: $state"

  # An option of the System menu's options window is in the settings file once the writer is done.
  settings=$(ask settings); settings=${settings#settings }
  if [ -e "$settings" ] && [ "$(jq .hour12 "$settings")" != false ]; then
    echo "the 12-hour clock is on before the option: $(cat "$settings")"; exit 1
  fi
  click "$(where 136)"
  click "$(where 163)"
  state=$(ask state)
  [ "$(field top "$state")" = "options" ] || { echo "the System menu opened no options window: $state"; exit 1; }
  click "$(where 1000)"
  ask written >/dev/null
  jq -e '.hour12 == true' "$settings" >/dev/null ||
    { echo "the 12-hour clock option is not in the settings file: $(cat "$settings" 2>&1)"; exit 1; }
  echo "options: $(jq -c '{hour12}' "$settings")"
  press_key Escape
  stop_probe
}

run_in_mode path_four 1600x900x24 jq
