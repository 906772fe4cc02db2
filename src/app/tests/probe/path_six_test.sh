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

mode=$1 probe=$2
shift 2
if [ "$mode" = "--inner" ]; then
  inner_dir=$1
  shift
fi
probe_args=("$@")

start_probe() {
  mkfifo "$dir/in"
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$probe" "${probe_args[@]}" <"$dir/in" >"$dir/out" 2>"$dir/err" &
  pid=$!
  exec 3>"$dir/in"
  for _ in $(seq 1 300); do
    grep -q '^window ' "$dir/out" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "probe did not open its window:"; cat "$dir/err"; exit 1
}

# Sends one command and prints the probe's answer line.
ask() {
  local before
  before=$(wc -l <"$dir/out")
  echo "$*" >&3
  for _ in $(seq 1 1200); do
    [ "$(wc -l <"$dir/out")" -gt "$before" ] && { tail -n 1 "$dir/out"; return 0; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "no answer to '$*':" >&2; cat "$dir/err" >&2; exit 1
}

where() {
  local answer
  answer=$(ask "where $1")
  [ "${answer%% *}" = "at" ] || { echo "nothing to click for $1: $answer" >&2; exit 1; }
  echo "${answer#at }"
}

click() {
  if [ "$mode" = "--inner" ]; then
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $1 click 1
    sleep 0.3
  else
    ask "click $1" >/dev/null
  fi
  ask "frames 3" >/dev/null
}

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

field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$2"; }

expect() {
  local name=$1 wanted=$2 state
  state=$(ask state)
  [ "$(field "$name" "$state")" = "$wanted" ] || { echo "$3: $state"; exit 1; }
}

path_six() {
  start_probe
  read -r _ window _ <"$dir/out"
  ask "frames 2" >/dev/null
  click "$(where 160)"
  click "$(where 1001)"
  expect screen map "the map row started no game"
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
}

case "$mode" in
  --headless)
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' EXIT
    export SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=dummy
    path_six
    echo quit >&3
    exec 3>&-
    wait "$pid" || { echo "probe failed:"; cat "$dir/err"; exit 1; }
    ;;
  --inner)
    dir=$inner_dir
    path_six
    echo quit >&3
    exec 3>&-
    wait "$pid" || { echo "probe failed:"; cat "$dir/err"; exit 1; }
    ;;
  --x11)
    for tool in xvfb-run xdotool; do
      command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
    done
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy \
      xvfb-run -a -s "-screen 0 1600x900x24" bash "$0" --inner "$probe" "$work" "${probe_args[@]}"
    ;;
  *)
    echo "usage: path_six_test.sh --headless|--x11 PROBE" >&2; exit 2 ;;
esac
