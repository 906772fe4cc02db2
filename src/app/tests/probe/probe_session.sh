# shellcheck shell=bash disable=SC2154
# Shared pieces of the player-path scripts that drive the application probe. Sourced, not run.
# A script takes its arguments with `take_path_args "$@"` and ends with `run_in_mode`, which runs
# the path in the mode asked for:
#   --headless PROBE [MORE]      SDL's dummy drivers; clicks and keys pushed as platform events
#   --x11 PROBE [MORE]           the script again with --inner on a virtual X server (exit 77 when
#                                a tool is missing)
#   --inner PROBE DIR [MORE]     inside the virtual X server: xdotool clicks and types
# Variables the functions use:
#   mode        --headless, --x11 or --inner
#   probe       the probe program
#   path_args   the script's MORE arguments (for example arguments for the probe)
#   probe_args  (optional array) arguments for the probe, set by the script
#   dir         a scratch folder for the probe's pipes and output
# start_probe sets `pid` (the probe) and `window` (its X window id) and opens descriptor 3 to the
# probe's input.

# need_tools and scratch_work.
# shellcheck source=../x11/x11_tools.sh
source "$(dirname "${BASH_SOURCE[0]}")/../x11/x11_tools.sh"

# The usage lines of the script's header (those that start with its name, without what follows
# them) on standard error, then exit 2.
path_usage() {
  grep "^#   $(basename "$0") " "$0" | sed 's/^#   /usage: /; s/  .*//' >&2
  exit 2
}

# Takes MODE PROBE [DIR] [MORE...] into `mode`, `probe`, `dir` (with --inner) and `path_args`.
take_path_args() {
  [ $# -ge 2 ] || path_usage
  mode=$1 probe=$2
  shift 2
  if [ "$mode" = "--inner" ]; then
    [ $# -ge 1 ] || path_usage
    dir=$1
    shift
  fi
  path_args=("$@")
}

# Runs the path in the mode taken: run_in_mode FUNCTION SCREEN [TOOL...]. FUNCTION runs the path
# (headless in a scratch folder with SDL's dummy drivers, or inside the virtual X server); --x11
# needs Xvfb, xdotool and the TOOLs and starts a virtual X server whose screen is SCREEN
# ("1600x900x24").
run_in_mode() {
  local path=$1 screen=$2
  shift 2
  case "$mode" in
    --headless)
      headless_dir
      "$path"
      ;;
    --inner)
      "$path"
      ;;
    --x11)
      need_x11_tools "$@"
      rerun_in_xvfb "$screen" --inner "$probe" "$work" ${path_args[@]+"${path_args[@]}"}
      ;;
    *)
      path_usage
      ;;
  esac
}

# Starts the probe and waits for its "window" line.
start_probe() {
  mkfifo "$dir/in"
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    "$probe" ${probe_args[@]+"${probe_args[@]}"} <"$dir/in" >"$dir/out" 2>"$dir/err" &
  pid=$!
  exec 3>"$dir/in"
  for _ in $(seq 1 300); do
    if grep -q '^window ' "$dir/out" 2>/dev/null; then
      read -r _ window _ <"$dir/out"
      return 0
    fi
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

# The window pixel of a menu item or list box, as "X Y".
where() {
  local answer
  answer=$(ask "where $1")
  [ "${answer%% *}" = "at" ] || { echo "nothing to click for $1: $answer" >&2; exit 1; }
  echo "${answer#at }"
}

# From the title screen, the System menu's item ITEM and the list's row ROW; fails with the words
# WHAT unless the map screen shows. `state` is the probe's state line afterwards.
title_pick() {
  click "$(where "$1")"
  click "$(where "$2")"
  state=$(ask state)
  [ "$(field screen "$state")" = "map" ] || { echo "$3: $state"; exit 1; }
}

# From the title screen, the new-game item and the first map row of the list.
new_game() { title_pick 160 1001 "the map row started no game"; }

# Ends the game to the title screen and lets it settle.
back_to_title() {
  ask title >/dev/null
  ask "frames 3" >/dev/null
}

# How many pixels of the X server's picture of the probe's window differ from the image FILE, as
# ImageMagick's compare says it (a count first, or its error); the shot is kept as DIR/shot.png.
window_differs_from() {
  import -window "$(printf '0x%x' "$window")" "$dir/shot.png"
  compare -metric AE "$1" "$dir/shot.png" null: 2>&1 || true
}

# Clicks the window pixel "X Y" with the left button, then runs three frames.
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

# The pointer to the window pixel "X Y" (pointer_move), or the left button pressed (pointer_down)
# or released (pointer_up) there; then two frames.
pointer_move() { pointer_act move "$1"; }
pointer_down() { pointer_act down "$1"; }
pointer_up() { pointer_act up "$1"; }
pointer_act() {
  if [ "$mode" = "--inner" ]; then
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $2
    case "$1" in
      down) xdotool mousedown 1 ;;
      up) xdotool mouseup 1 ;;
    esac
    sleep 0.3
  else
    ask "$1 $2" >/dev/null
  fi
  ask "frames 2" >/dev/null
}

# Turns the wheel at the window pixel "X Y" by N notches (up positive; X buttons 4 and 5), then
# two frames.
wheel_turn() {
  local n=$2 i button=4
  if [ "$mode" = "--inner" ]; then
    [ "$n" -lt 0 ] && { button=5; n=$((-n)); }
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $1
    for ((i = 0; i < n; i++)); do xdotool click "$button"; done
    sleep 0.3
  else
    ask "wheel $1 $n" >/dev/null
  fi
  ask "frames 2" >/dev/null
}

# Types the text (capitals, digits and blanks), one frame per character afterwards. The keys go
# in unshifted: the game's input takes no character with Shift held, and the entry writes capitals.
type_text() {
  if [ "$mode" = "--inner" ]; then
    xdotool windowfocus --sync "$window"
    xdotool type --delay 40 "${1,,}"
    sleep 0.3
  else
    local i c
    for ((i = 0; i < ${#1}; i++)); do
      c=${1:i:1}
      [ "$c" = " " ] && c=Space
      ask "key $c" >/dev/null
    done
  fi
  ask "frames $((${#1} + 2))" >/dev/null
}

# Presses a key (an X key name such as Return or F5).
press_key() {
  if [ "$mode" = "--inner" ]; then
    xdotool windowfocus --sync "$window"
    xdotool key "$1"
    sleep 0.3
  else
    ask "key $1" >/dev/null
  fi
  ask "frames 2" >/dev/null
}

# The value of `name=value` in a state line: field NAME LINE.
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$2"; }

# The --headless case: `dir` is a scratch folder removed at the end; SDL's dummy drivers.
headless_dir() {
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
  export SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=dummy
}

# The --x11 case, first half: exit 77 unless Xvfb, xdotool and the tools named are installed;
# `work` is a scratch folder removed at the end.
need_x11_tools() {
  need_tools Xvfb xdotool "$@"
  scratch_work
}

# The second half: this script again, with the arguments given, inside a virtual X server whose
# screen is the first argument ("1600x900x24").
rerun_in_xvfb() {
  local screen=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy \
    bash "$(dirname "$0")/../../../../scripts/own_x_server.sh" "$screen" bash "$0" "$@"
}

# Ends the probe with "quit" and fails when it failed.
stop_probe() {
  echo quit >&3
  exec 3>&-
  wait "$pid" || { echo "probe failed:"; cat "$dir/err"; exit 1; }
}
