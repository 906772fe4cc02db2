#!/usr/bin/env bash
# The map editor as a program on a virtual X screen: `velkor --editor` runs an editor script that
# waits 600 frames, expects the terrain tool and unsaved changes, takes a picture of the window and
# waits again. Meanwhile xdotool finds the window by its title, presses "h" (the terrain tool) and
# clicks the middle of the map; the X server's picture of the window taken during the last wait
# equals the script's window picture, and the run ends with 0.
#   editor_window_test.sh VELKOR     (exit 77: tools missing, skipped)
set -euo pipefail
# shellcheck source=x11_tools.sh
source "$(dirname "$0")/x11_tools.sh"
velkor=$1
if [ "${2:-}" = "--inner" ]; then
  dir=$3
  cd "$dir"
  mkdir -p T
  # English texts, so that the window title is "Map editor - Velkor".
  echo '{"language": "en"}' >T/velkor.json
  cat >x.jsonl <<'SCRIPT'
{"do": "frames", "n": 600}
{"do": "expect", "tool": "height", "dirty": true}
{"do": "shot", "file": "w.png", "window": true}
{"do": "frames", "n": 600}
SCRIPT
  "$velkor" --editor --user-dir T --editor-script x.jsonl >out 2>err &
  pid=$!
  id=$(find_window "^Map editor - Velkor$" "$pid")
  [ -n "$id" ] || { echo "no window titled 'Map editor - Velkor':"; cat err; kill "$pid" 2>/dev/null; exit 1; }
  xdotool windowfocus --sync "$id"
  xdotool key h
  sleep 0.3
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove --window "$id" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
  # The script's frames run as fast as a loaded machine lets them: the picture is waited for while
  # the editor runs (the limit only guards a hang).
  deadline=$((SECONDS + 300))
  while [ ! -s w.png ] && [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s w.png ] || { wait_for_end "$pid" 60 || true; echo "the script took no window picture:"; grep -v ' INFO ' err; exit 1; }
  # Every frame of the last wait shows what the script's picture shows.
  window_picture "$id" xshot.png || { echo "no X picture of the window"; kill "$pid" 2>/dev/null; exit 1; }
  status=0
  wait_for_end "$pid" 300 || status=$?
  [ "$status" -eq 0 ] || { echo "velkor failed ($status):"; grep -v ' INFO ' err; exit 1; }
  grep -q "script ends (4 of 4 steps)" err || { echo "the script did not run to its end:"; grep -v ' INFO ' err; exit 1; }
  ae=$(compare -metric AE w.png xshot.png null: 2>&1 || true)
  [ "${ae%% *}" = "0" ] || { echo "window picture and X screen shot differ in ${ae} pixels"; exit 1; }
  echo "the editor's window picture equals the X server's picture"
  exit 0
fi
need_tools Xvfb xdotool import compare
scratch_work
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy VELKOR_LOG= \
  bash "$(dirname "$0")/../../../../scripts/own_x_server.sh" "1600x1200x24" bash "$0" "$velkor" --inner "$work"
