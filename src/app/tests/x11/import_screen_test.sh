#!/usr/bin/env bash
# The first-run import screen on a virtual X screen: the picture that --shot writes of frame 30
# equals the X server's picture of the window taken while the screen runs.
#   import_screen_test.sh VELKOR     (exit 77: tools missing, skipped)
set -euo pipefail
# shellcheck source=x11_tools.sh
source "$(dirname "$0")/x11_tools.sh"
velkor=$1
if [ "${2:-}" = "--inner" ]; then
  dir=$3
  cd "$dir"
  # One run: the window's picture is taken once it shows the panel (more than one colour). The
  # program is held (SIGSTOP) while a picture is taken, so that it cannot end its 30 frames, and
  # its window with them, in the middle of one, however loaded the machine; it goes on between
  # the pictures. Exit 2: the program ended before its window showed (a loaded machine), so the
  # caller tries again.
  attempt() {
    rm -rf U shot.png xshot.png later.png
    "$velkor" --user-dir U --frames 30 --shot shot.png >out 2>err &
    pid=$!
    id=""
    for _ in $(seq 1 400); do
      id=$(xwininfo -root -tree 2>/dev/null | awk '/"Velkor"/ {print $1; exit}')
      [ -n "$id" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    drawn=no
    if [ -n "$id" ]; then
      # The window's picture while the program is held; false when the program has ended (or
      # hides its window as it ends, which import would wait for in vain: hence the time limit).
      picture() {
        kill -STOP "$pid" 2>/dev/null || return 1
        local ok=0
        timeout 5 import -window "$id" "$1" 2>/dev/null || ok=1
        kill -CONT "$pid" 2>/dev/null || true
        return $ok
      }
      for _ in $(seq 1 400); do
        if picture xshot.png && [ "$(identify -format %k xshot.png)" -gt 1 ]; then
          drawn=yes; break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
      done
      # Once more a few frames later, when the program still runs; else the first picture stands.
      if [ $drawn = yes ]; then
        sleep 0.2
        picture later.png && mv later.png xshot.png || true
      fi
    fi
    wait "$pid" || { echo "velkor failed:"; cat err; return 1; }
    [ $drawn = yes ] || return 2
    ae=$(compare -metric AE shot.png xshot.png null: 2>&1 || true)
    if [ "${ae%% *}" != "0" ]; then
      echo "the shot and the X server's picture differ in ${ae} pixels"; return 1
    fi
    return 0
  }
  for _ in 1 2 3 4 5; do
    status=0
    attempt || status=$?
    [ $status -eq 2 ] || exit $status
    echo "velkor ended before its window showed; again"
  done
  # The 30 frames last about a second; a machine this loaded ends them before the window shows,
  # which says nothing about the screen.
  echo "skipped: the program ended before its window showed, five times"
  exit 77
fi
need_tools Xvfb xwininfo import compare
scratch_work
# The software renderer, as the platform's X11 test uses: the X server then holds the pixels
# that import reads (a GL window of the virtual server reads back black). The pointer rests in
# the middle of the screen, which is the middle of the centred 1280x960 window: empty panel below
# the buttons, so no button is drawn hovered in one picture and not in the other.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEO_DRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIO_DRIVER=dummy VELKOR_LOG= \
  bash "$(dirname "$0")/../../../../scripts/own_x_server.sh" "2560x1440x24" bash "$0" "$velkor" --inner "$work" || status=$?
[ $status -eq 0 ] && echo "the shot of frame 30 equals the X server's picture of the window"
exit $status
