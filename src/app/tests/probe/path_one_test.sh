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

# The window pixel of a menu item or list box, as "X Y".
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

field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$2"; }

path_one() {
  start_probe
  read -r _ window _ <"$dir/out"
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
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' EXIT
    export SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=dummy
    path_one
    echo quit >&3
    exec 3>&-
    wait "$pid" || { echo "probe failed:"; cat "$dir/err"; exit 1; }
    ;;
  --inner)
    dir=$inner_dir
    path_one
    hex=$(printf '0x%x' "$window")
    import -window "$hex" "$dir/shot.png"
    ae=$(compare -metric AE "$dir/grab.png" "$dir/shot.png" null: 2>&1 || true)
    echo quit >&3
    exec 3>&-
    wait "$pid" || { echo "probe failed:"; cat "$dir/err"; exit 1; }
    [ "${ae%% *}" = "0" ] || { echo "grab and X screen shot differ in ${ae} pixels"; exit 1; }
    echo "grab equals the X server's picture"
    ;;
  --x11)
    for tool in xvfb-run xdotool import compare; do
      command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
    done
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy \
      xvfb-run -a -s "-screen 0 1600x900x24" bash "$0" --inner "$probe" "$work" "${probe_args[@]}"
    ;;
  *)
    echo "usage: path_one_test.sh --headless|--x11 PROBE" >&2; exit 2 ;;
esac
