#!/usr/bin/env bash
# The map editor as a program on a virtual X screen, used at random: `velkor --editor` without game
# data takes 200 clicks and key presses at seeded random places over its panels and its map. It
# must still run afterwards, print no sanitizer report, and end with 0 when the system asks it to
# quit (SIGTERM ends the run at once and keeps an autosave).
#   editor_monkey_test.sh VELKOR [SEED]     (exit 77: tools missing, skipped)
set -euo pipefail
# shellcheck source=x11_tools.sh
source "$(dirname "$0")/x11_tools.sh"
velkor=$1
seed=${2:-20240}
if [ "${3:-}" = "--inner" ]; then
  dir=$4
  cd "$dir"
  mkdir -p T
  echo '{"language": "en"}' >T/velkor.json
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} "$velkor" --editor --user-dir T >out 2>err &
  pid=$!
  id=$(find_window "^Map editor - Velkor$" "$pid")
  [ -n "$id" ] || { echo "no window titled 'Map editor - Velkor':"; cat err; kill "$pid" 2>/dev/null; exit 1; }
  xdotool windowfocus --sync "$id"
  eval "$(xdotool getwindowgeometry --shell "$id")"
  keys=(h g b t r s d v p c e q 1 2 3 bracketleft bracketright F1 F2 F5 F6 F7 F8 F9 Escape Return Tab
        ctrl+z ctrl+y ctrl+g ctrl+e ctrl+n ctrl+o ctrl+s ctrl+plus ctrl+minus ctrl+0 Page_Up Page_Down)
  RANDOM=$seed
  for step in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || { echo "the editor ended at step $step:"; grep -v ' INFO ' err | tail -40; exit 1; }
    if [ $((RANDOM % 3)) -eq 0 ]; then
      xdotool key --window "$id" "${keys[$((RANDOM % ${#keys[@]}))]}" 2>/dev/null || true
    else
      button=1
      [ $((RANDOM % 5)) -eq 0 ] && button=3
      xdotool mousemove --window "$id" $((RANDOM % WIDTH)) $((RANDOM % HEIGHT)) click "$button" 2>/dev/null || true
    fi
    sleep 0.05
  done
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || { echo "the editor ended after the clicks:"; grep -v ' INFO ' err | tail -40; exit 1; }
  # One request: once the editor has left its loop it gives the signal back to the system, and
  # a second request that finds it still shutting down (a while on a loaded machine) kills it.
  kill -TERM "$pid"
  status=0
  wait_for_end "$pid" 120 || status=$?
  [ "$status" -ne 124 ] || { echo "the editor did not end on the quit request:"; grep -v ' INFO ' err | tail -40; exit 1; }
  if grep -q -e 'ERROR: AddressSanitizer' -e 'runtime error:' -e 'velkor failed' err; then
    echo "the editor reported a fault:"; grep -v ' INFO ' err | tail -60; exit 1
  fi
  [ "$status" -eq 0 ] || { echo "the editor ended with $status:"; grep -v ' INFO ' err | tail -40; exit 1; }
  grep -q "editor ends after" err || { echo "the editor did not end its loop:"; grep -v ' INFO ' err | tail -40; exit 1; }
  echo "200 random clicks and keys (seed $seed): no crash, no sanitizer report"
  exit 0
fi
need_tools Xvfb xdotool
scratch_work
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy VELKOR_LOG= \
  bash "$(dirname "$0")/../../../../scripts/own_x_server.sh" "1280x1024x24" bash "$0" "$velkor" "$seed" --inner "$work"
