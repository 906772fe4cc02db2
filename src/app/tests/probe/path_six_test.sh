#!/usr/bin/env bash
# The replay path through the application probe: a Modern game is played and saved into a slot,
# which records it; back on the title screen the System menu's replays row opens the list of
# recorded games, its row the replay viewer over the map; "." moves the recording a day on and
# pauses it, Escape goes back to the title screen.
#   path_six_test.sh --headless PROBE [ARGS]   SDL's dummy drivers; clicks and keys are pushed as
#                                              platform events
#   path_six_test.sh --x11 PROBE [ARGS]        a virtual X server; xdotool clicks and types
#                                              (exit 77 when a tool is missing)
#   path_six_test.sh --inner PROBE DIR [ARGS]  the X11 case inside the running X server
# ARGS go to the probe (for example --data FOLDER).
set -euo pipefail

# shellcheck source=probe_session.sh
source "$(dirname "$0")/probe_session.sh"
take_path_args "$@"
probe_args=(${path_args[@]+"${path_args[@]}"})

# A key by its X name (period, Escape) or, in the probe, its SDL name.
key() {
  if [ "$mode" = "--inner" ]; then
    xdotool key --window "$window" "$1"
    sleep 0.3
  else
    [ "$(ask "key $2")" = "ok" ] || { echo "the probe knows no key $2" >&2; exit 1; }
  fi
  ask "frames 2" >/dev/null
}

expect() {
  local name=$1 wanted=$2 state
  state=$(ask state)
  [ "$(field "$name" "$state")" = "$wanted" ] || { echo "$3: $state"; exit 1; }
}

path_six() {
  start_probe
  ask "frames 2" >/dev/null
  new_game
  # A game day and a bit at the highest speed, then into slot 1, which records the replay.
  ask "speed 80" >/dev/null
  ask "frames 150" >/dev/null
  [ "$(ask "save 1")" = "ok" ] || { echo "the game was not saved"; exit 1; }
  ask "title" >/dev/null
  ask "frames 3" >/dev/null
  expect screen title "not back on the title screen"
  click "$(where 176)"
  expect top replays "the replays row opened no list"
  click "$(where 1000)"
  expect replay playing "the list's row opened no replay"
  expect screen map "the replay is not on the map screen"
  local before after
  before=$(field date "$(ask state)")
  key period .
  expect replay paused "\".\" did not pause the replay"
  after=$(field date "$(ask state)")
  [ "$after" != "$before" ] || { echo "\".\" did not move the replay a day on ($before)"; exit 1; }
  echo "replay: $before -> $after"
  key Escape Escape
  expect screen title "Escape did not leave the replay"
  expect replay - "the replay stayed open"
  echo "replay left for the title screen"
  stop_probe
}

run_in_mode path_six 1600x900x24
