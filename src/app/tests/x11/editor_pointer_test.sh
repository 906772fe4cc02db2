#!/usr/bin/env bash
# The map editor's pointer on a virtual X screen without a window manager, 1920 x 1080: the
# editor's window of 1280 x 960 stands at 320,60. xdotool presses "h" (the terrain tool) and clicks
# one point of the map, given in the window's own coordinates; then it moves the window to 0,0 (a
# move that SDL does not notice without a window manager, so that SDL still believes the window at
# 320,60) and clicks the same point of the window again. Both clicks raise the same cell, found in
# the editor's log of its commands, and the terrain tool stays chosen: no click lands on a row of
# the Tools panel.
#   editor_pointer_test.sh VELKOR     (exit 77: tools missing, skipped)
set -euo pipefail
# shellcheck source=x11_tools.sh
source "$(dirname "$0")/x11_tools.sh"
velkor=$1
if [ "${2:-}" = "--inner" ]; then
  dir=$3
  cd "$dir"
  mkdir -p T
  echo '{"language": "en"}' >T/velkor.json
  # A point of the map 320 points right of the Tools panel's rows: a pointer taken 320,60 points
  # too far up and left would light one of them.
  px=470
  py=280
  VELKOR_LOG="editor.cmd=debug,editor.ui=debug" "$velkor" --editor --user-dir T >out 2>err &
  pid=$!
  id=$(find_window "^Map editor - Velkor$" "$pid")
  [ -n "$id" ] || { echo "no window titled 'Map editor - Velkor':"; cat err; kill "$pid" 2>/dev/null; exit 1; }
  stop() { kill -TERM "$pid" 2>/dev/null || true; wait_for_end "$pid" 120 >/dev/null || true; }
  # The cells raised by the terrain tool so far, one "x y" a line.
  raised() { sed -n 's/.*terrain tool="raise" x=\([0-9]*\) y=\([0-9]*\) .*: ok$/\1 \2/p' err; }
  # Waits until the editor has logged N raises, or has chosen another tool; 60 s guard a hang.
  wait_for_raises() {
    local deadline=$((SECONDS + 60))
    while [ "$(raised | wc -l)" -lt "$1" ] && [ "$SECONDS" -lt "$deadline" ]; do
      kill -0 "$pid" 2>/dev/null || break
      grep '\[editor.ui\].*: tool [A-Z]' err | grep -qv ': tool Terrain$' && break
      sleep 0.1
    done
  }
  place() { xdotool getwindowgeometry "$id" | sed -n 's/ *Position: \([0-9]*\),\([0-9]*\).*/\1,\2/p'; }
  # Moves the pointer to a window point and waits until the editor has drawn a frame since (its
  # picture changes: the hovered cell or row is drawn elsewhere); 60 s guard a hang.
  move_to() {
    local deadline=$((SECONDS + 60))
    window_picture "$id" before.png || { echo "no X picture of the window"; stop; exit 1; }
    xdotool mousemove --window "$id" "$1" "$2"
    while [ "$SECONDS" -lt "$deadline" ]; do
      window_picture "$id" after.png || break
      [ "$(compare -metric AE before.png after.png null: 2>&1 || true)" != "0" ] && return 0
      sleep 0.1
    done
    echo "the editor's picture did not change after the pointer moved to $1,$2"
  }
  # Clicks at the map point after the pointer has rested there for a frame, as a user's click
  # does (a press in the frame of the move would carry the move's own position). The pointer
  # comes from a point beside it, so that its arrival changes the picture even where the editor
  # took the pointer there before.
  point_and_click() {
    move_to $((px + 60)) $((py + 40))
    move_to "$px" "$py"
    xdotool click 1
  }
  xdotool windowfocus --sync "$id"
  xdotool key h
  at=$(place)
  [ "$at" = "320,60" ] || { echo "the window stands at $at, not at 320,60"; stop; exit 1; }
  point_and_click
  wait_for_raises 1
  xdotool windowmove --sync "$id" 0 0
  at=$(place)
  [ "$at" = "0,0" ] || { echo "the window was not moved to 0,0 (it stands at $at)"; stop; exit 1; }
  point_and_click
  wait_for_raises 2
  stop
  cells=$(raised)
  tools=$(sed -n 's/.*\[editor.ui\].*: tool \([A-Z].*\)$/\1/p' err | tr '\n' ' ')
  echo "cells raised: $(echo "$cells" | tr '\n' ';') tools chosen: $tools"
  [ "$tools" = "Terrain " ] || { echo "a click chose a tool: the pointer was taken elsewhere"; exit 1; }
  [ "$(echo "$cells" | wc -l)" -eq 2 ] || { echo "expected two raises, one for each click"; exit 1; }
  [ "$(echo "$cells" | sort -u | wc -l)" -eq 1 ] || { echo "the two clicks at one window point raised two cells"; exit 1; }
  echo "both clicks at window point $px,$py raised cell $(echo "$cells" | head -n 1), at 320,60 and at 0,0"
  exit 0
fi
need_tools Xvfb xdotool import compare
scratch_work
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy VELKOR_LOG= \
  bash "$(dirname "$0")/../../../../scripts/own_x_server.sh" "1920x1080x24" bash "$0" "$velkor" --inner "$work"
