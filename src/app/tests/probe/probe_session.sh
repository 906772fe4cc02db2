# shellcheck shell=bash disable=SC2154
# Shared pieces of the player-path scripts that drive the application probe. Sourced, not run.
# The sourcing script sets before it calls them:
#   mode        --headless (clicks and keys pushed as platform events) or --inner (inside a
#               virtual X server: xdotool clicks and types)
#   probe       the probe program
#   probe_args  (optional array) arguments for the probe
#   dir         a scratch folder for the probe's pipes and output
# start_probe sets `pid` (the probe) and `window` (its X window id) and opens descriptor 3 to the
# probe's input.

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

# The --x11 case, first half: exit 77 unless xvfb-run, xdotool and the tools named are installed;
# `work` is a scratch folder removed at the end.
need_x11_tools() {
  local tool
  for tool in xvfb-run xdotool "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# The second half: this script again, with the arguments given, inside a virtual X server whose
# screen is the first argument ("1600x900x24").
rerun_in_xvfb() {
  local screen=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy \
    xvfb-run -a -s "-screen 0 $screen" bash "$0" "$@"
}

# Ends the probe with "quit" and fails when it failed.
stop_probe() {
  echo quit >&3
  exec 3>&-
  wait "$pid" || { echo "probe failed:"; cat "$dir/err"; exit 1; }
}
