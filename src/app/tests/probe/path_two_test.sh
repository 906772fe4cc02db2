#!/usr/bin/env bash
# The player's saving path through the application probe: two game days, the System button, the
# save list, its third row, the name typed into the name entry and Return give SAV03 under that
# name; the quick-save key writes QUICK and shows the note; after more days the quick-load key
# asks and yes loads the quick save; on the title screen the load list's row of SAV03 brings the
# map screen back at the date the command-line tool reads from SAV03.
#   path_two_test.sh --headless PROBE CLI   SDL's dummy drivers; clicks and keys pushed as events
#   path_two_test.sh --x11 PROBE CLI        a virtual X server; xdotool clicks and types
#                                           (exit 77 when a tool is missing)
#   path_two_test.sh --inner PROBE DIR CLI  the X11 case inside the running X server
set -euo pipefail

# shellcheck source=probe_session.sh
source "$(dirname "$0")/probe_session.sh"
take_path_args "$@"
[ ${#path_args[@]} -eq 1 ] || path_usage
cli=${path_args[0]}

# The date "yyy-mm-dd" of a save folder, as the command-line tool reads it.
cli_date() { "$cli" save info "$1" | sed -n 's/.* date \([0-9]*-[0-9]*-[0-9]*\) .*/\1/p' | head -n 1; }

# Runs frames until the game date has changed `$1` times.
play_days() {
  local left=$1 last now
  last=$(field date "$(ask state)")
  for _ in $(seq 1 400); do
    ask "frames 10" >/dev/null
    now=$(field date "$(ask state)")
    if [ "$now" != "$last" ]; then
      left=$((left - 1)); last=$now
      [ "$left" -le 0 ] && return 0
    fi
  done
  echo "the game did not reach $1 more days"; exit 1
}

path_two() {
  start_probe
  saves=$(ask saves); saves=${saves#saves }
  ask "frames 2" >/dev/null
  new_game
  ask "speed 80" >/dev/null
  play_days 2

  # The System button, the save list, the third row, the name, Return.
  click "$(where 136)"
  click "$(where 162)"
  click "$(where 1003)"
  state=$(ask state)
  [ "$(field top "$state")" = "text_input" ] || { echo "no name entry: $state"; exit 1; }
  type_text "MEIN SPIEL"
  press_key Return
  # The save is written off the frame: wait for it.
  ask written >/dev/null
  label=$(jq -r .label "$saves/SAV03/SLOT.JSON")
  [ "$label" = "MEIN SPIEL" ] || { echo "SAV03 is labelled '$label'"; exit 1; }
  saved=$(cli_date "$saves/SAV03")
  echo "SAV03 'MEIN SPIEL' at $saved"

  press_key F5
  ask written >/dev/null
  state=$(ask state)
  [ -f "$saves/QUICK/AV.DAT" ] || { echo "the quick-save key wrote no QUICK"; exit 1; }
  [ "$(field note "$state")" = "SCHNELL_GESPEICHERT" ] || { echo "no quick-save note: $state"; exit 1; }
  quick=$(cli_date "$saves/QUICK")

  play_days 1
  press_key F9
  state=$(ask state)
  [ "$(field top "$state")" = "question" ] || { echo "the quick-load key did not ask: $state"; exit 1; }
  press_key y
  state=$(ask state)
  [ "$(field date "$state")" = "$quick" ] || { echo "the quick save was not loaded ($quick): $state"; exit 1; }
  echo "quick save of $quick loaded again"

  back_to_title
  title_pick 161 1001 "the load list's row loaded nothing"
  [ "$(field date "$state")" = "$saved" ] || { echo "loaded at another date than SAV03's $saved: $state"; exit 1; }
  echo "SAV03 loaded from the title screen: $state"
  stop_probe
}

run_in_mode path_two 1600x900x24 jq
