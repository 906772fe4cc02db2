#!/usr/bin/env bash
# The fifth player path through the application probe: on the map screen of a new game, in
# business hours, the bottom bar's bank box, the information key and the help key each open their
# window; then the first bottom-bar box turns the page, and the page-turn clip must come out of the
# audio device (SDL's disk driver) at its length, as sox measures it with the silence trimmed.
#   path_five_test.sh --headless PROBE   SDL's dummy video driver; clicks and keys pushed as events
#   path_five_test.sh --x11 PROBE        a virtual X server; xdotool clicks and types
#                                        (exit 77 when a tool is missing)
#   path_five_test.sh --inner PROBE DIR  the X11 case inside the running X server
set -euo pipefail

# shellcheck source=probe_session.sh
source "$(dirname "$0")/probe_session.sh"
take_path_args "$@"
need_tools sox
clip_seconds=0.3

expect_top() {
  local state
  state=$(ask state)
  [ "$(field top "$state")" = "$1" ] || { echo "$2: expected window $1: $state"; exit 1; }
  echo "$2: $1"
}

path_five() {
  sox -n -r 22050 -c 1 -b 8 -e unsigned "$dir/turn.voc" synth "$clip_seconds" sine 880
  probe_args=(--clip "TURNPAGE.VOC=$dir/turn.voc")
  export SDL_AUDIO_DRIVER=disk SDL_AUDIO_DISK_OUTPUT_FILE="$dir/out.raw"
  start_probe
  ask "frames 2" >/dev/null
  new_game
  idle=$(field top "$state")
  ask office >/dev/null

  click "$(where 142)"
  expect_top bank "bottom-bar box 142"
  press_key Escape
  expect_top "$idle" "after the bank"
  press_key i
  expect_top info "the information key"
  press_key Escape
  expect_top "$idle" "after the information menu"
  press_key F1
  expect_top help "the help key"
  press_key Escape
  expect_top "$idle" "after the help"

  click "$(where 137)"
  drained=$(ask drain)
  [ "${drained#drained }" -le 64 ] || { echo "the clip stayed queued: $drained"; exit 1; }
  # The clip is measured once the probe has ended and the device has written all of it.
  stop_probe
  measure
}

# The device's output (44100 Hz stereo) with the silence around the clip trimmed: its length.
measure() {
  [ -s "$dir/out.raw" ] || { echo "the audio device wrote nothing"; exit 1; }
  sox -t raw -e signed -b 16 -r 44100 -c 2 "$dir/out.raw" -c 1 "$dir/clip.wav" \
    remix 1 silence 1 1 0.5% reverse silence 1 1 0.5% reverse
  length=$(sox "$dir/clip.wav" -n stat 2>&1 | sed -n 's/^Length (seconds): *//p')
  echo "page turn heard for $length s (clip $clip_seconds s)"
  awk -v l="$length" -v c="$clip_seconds" 'BEGIN { d = l - c; if (d < 0) d = -d; exit !(d <= 0.02) }' ||
    { echo "the page turn's length is off by more than 20 ms"; exit 1; }
}

run_in_mode path_five 1600x900x24
