#!/usr/bin/env bash
# The game program's window on a virtual X server, driven from outside with xdotool.
#   velkor_window_test.sh click VELKOR DATA        the title menu's first row is clicked: the
#                                                  window changes, and the last frame's
#                                                  --window-shot equals the X server's picture
#   velkor_window_test.sh refused VELKOR DATA      data the build cannot use: the start-up error
#                                                  window shows until Escape, exit 1
#   velkor_window_test.sh first-start VELKOR DATA  no --window on a 1920x1080 screen: borderless
#                                                  fullscreen at zoom 2, written to the settings
#   velkor_window_test.sh refresh-waits VELKOR DATA  60 frames of the title: headless none waits
#                                                  (no refresh, no pacer sleep, also at --fps 60),
#                                                  in a window each present waits for the refresh
# Exit 77: a tool is missing (skipped).
set -euo pipefail
# shellcheck source=x11_tools.sh
source "$(dirname "$0")/x11_tools.sh"
mode=$1 velkor=$2 data=$3

if [ "${4:-}" = "--inner" ]; then
  dir=$5
  cd "$dir"
  case "$mode" in
    click)
      # 1500 frames at 60 per second leave the test time to act on a loaded machine.
      "$velkor" --data "$data" --user-dir U --window 1280x960 --zoom 2 --no-intro --skip-registration \
        --frames 1500 --window-shot w.png >out 2>err &
      pid=$!
      id=$(find_window '^Velkor$' "$pid")
      [ -n "$id" ] || { echo "no window:"; cat err; exit 1; }
      # The System menu's first row (new game) is the box x 8..135, y 13..30 of the menu at x 248
      # of the 640x480 title canvas, shown at scale 2 from the window's corner.
      xdotool mousemove --window "$id" $(((248 + 70) * 2)) $(((13 + 9) * 2))
      sleep 1
      import -window "$id" before.png
      xdotool click 1
      # The picture changes once the program has taken the click, which can take a while on a
      # loaded machine; the last picture taken stands.
      changed=0
      for _ in $(seq 1 100); do
        sleep 0.2
        timeout 5 import -window "$id" after.png 2>/dev/null || continue
        changed=$(compare -metric AE before.png after.png null: 2>&1 || true)
        [ "${changed%% *}" != "0" ] && break
        kill -0 "$pid" 2>/dev/null || break
      done
      # Whatever the click opened has settled before the picture to compare is taken.
      sleep 2
      timeout 5 import -window "$id" settled.png 2>/dev/null && mv settled.png after.png || true
      wait "$pid" || { echo "velkor failed:"; cat err; exit 1; }
      [ "${changed%% *}" != "0" ] || { echo "the click changed nothing"; exit 1; }
      # The version corner at the bottom right is drawn by the window's GUI layer over the game's
      # picture; the window shot is the game's picture alone, so the bottom rows are left out.
      convert after.png -crop 1280x928+0+0 +repage after_top.png
      convert w.png -crop 1280x928+0+0 +repage shot_top.png
      same=$(compare -metric AE after_top.png shot_top.png null: 2>&1 || true)
      [ "${same%% *}" = "0" ] || { echo "the window shot and the X server's picture differ in $same pixels"; exit 1; }
      echo "the click changed $changed pixels; the window shot equals the X server's picture"
      ;;
    refused)
      status=0
      "$velkor" --data "$data" --user-dir U --window 1280x960 >out 2>err &
      pid=$!
      id=$(find_window '^Velkor$' "$pid")
      [ -n "$id" ] || { echo "no window:"; cat err; exit 1; }
      # The error window is drawn over black: more than one colour shows once it is drawn, which
      # can take a while on a loaded machine (each picture too); the limit only guards a hang.
      colours=1 deadline=$((SECONDS + 300))
      while [ "$SECONDS" -lt "$deadline" ]; do
        if window_picture "$id" shown.png; then
          colours=$(identify -format %k shown.png)
          [ "$colours" -gt 1 ] && break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
      done
      [ "$colours" -gt 1 ] || { echo "the error window does not show"; cat err; exit 1; }
      xdotool key --window "$id" Escape
      wait_for_end "$pid" 120 || status=$?
      [ "$status" = 1 ] || { echo "exit $status after Escape"; cat err; exit 1; }
      grep -q '^velkor: ' err || { echo "no velkor: line"; cat err; exit 1; }
      grep -q 'game data in .* cannot be used: ' err || { echo "no fatal line"; cat err; exit 1; }
      echo "the error window showed ($colours colours); Escape ended it with 1"
      ;;
    first-start)
      "$velkor" --data "$data" --user-dir U --no-intro --skip-registration --frames 30 --log-level info >out 2>err || {
        echo "velkor failed:"; cat err; exit 1
      }
      grep -q 'first start: monitor 1920x1080 -> borderless fullscreen, zoom 2' err || {
        echo "no first-start line:"; cat err; exit 1
      }
      [ "$(jq -c '[.fullscreen,.zoom]' U/velkor.json)" = "[true,2]" ] || {
        echo "settings file: $(cat U/velkor.json 2>/dev/null)"; exit 1
      }
      echo "first start on 1920x1080: borderless fullscreen, zoom 2, written"
      ;;
    refresh-waits)
      # The frame loop's own count of its waits, from the log line at its end.
      for run in headless window; do
        args=(--data "$data" --user-dir "U-$run" --window 640x480 --no-intro --skip-registration --frames 60
              --fps 60 --log-level info)
        [ "$run" = headless ] && args+=(--headless)
        "$velkor" "${args[@]}" >out 2>err || { echo "velkor ($run) failed:"; cat err; exit 1; }
        line=$(grep -o "frame loop: .*" err || true)
        echo "$run: $line"
        case "$run" in
          headless) want='^frame loop: 60 frames, 0 pacer sleeps, 0 presents held to the display.s refresh$' ;;
          window) want='^frame loop: 60 frames, [0-9]+ pacer sleeps, 60 presents held to the display.s refresh$' ;;
        esac
        grep -Eq "$want" <<<"$line" || { echo "expected: $want"; exit 1; }
      done
      ;;
    *) echo "unknown mode $mode" >&2; exit 2 ;;
  esac
  exit 0
fi

need_tools Xvfb xdotool import compare convert identify jq
screen="1600x1200x24"
[ "$mode" = first-start ] && screen="1920x1080x24"
scratch_work
# The software renderer: the X server then holds the pixels that import reads.
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEO_DRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIO_DRIVER=dummy VELKOR_LOG= \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  bash "$(dirname "$0")/../../../../scripts/own_x_server.sh" "$screen" bash "$0" "$mode" "$velkor" "$data" --inner "$work"
