#!/usr/bin/env bash
# The game program's window on a virtual X server, driven from outside with xdotool.
#   velkor_window_test.sh click VELKOR DATA        the title menu's first row is clicked: the
#                                                  window changes, and the last frame's
#                                                  --window-shot equals the X server's picture
#   velkor_window_test.sh refused VELKOR DATA      data the build cannot use: the start-up error
#                                                  window shows until Escape, exit 1
#   velkor_window_test.sh first-start VELKOR DATA  no --window on a 1920x1080 screen: borderless
#                                                  fullscreen at zoom 2, written to the settings,
#                                                  and a map screen of 960x540 (a window of the
#                                                  screen's size where fullscreen is refused)
#   velkor_window_test.sh later-start VELKOR DATA  a start with the settings the first start on a
#                                                  1920x1080 screen without a window manager
#                                                  leaves (a window of 1920x1080): with no input
#                                                  at all the window shows the title whole, and
#                                                  again after a resize from outside
#   velkor_window_test.sh refresh-waits VELKOR DATA  60 frames of the title: headless none waits
#                                                  (no refresh, no pacer sleep without --fps), in
#                                                  a window (--fps 60) each present waits for the
#                                                  refresh
#   velkor_window_test.sh language VELKOR DATA     the options window opened from the title menu
#                                                  and switched to English: the note about the
#                                                  missing English edition lies over the page, and
#                                                  once it is closed the window shows what a full
#                                                  repaint of the English page shows; back in German
#                                                  it shows the page from before the switch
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
        window_picture "$id" after.png || continue
        changed=$(compare -metric AE before.png after.png null: 2>&1 || true)
        [ "${changed%% *}" != "0" ] && break
        kill -0 "$pid" 2>/dev/null || break
      done
      # Whatever the click opened has settled before the picture to compare is taken.
      sleep 2
      window_picture "$id" settled.png && mv settled.png after.png || true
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
      # The press alone: the program ends on it, and a release sent after it (as `xdotool key`
      # does 6 ms later) can find the window closed already and fail.
      if ! xdotool keydown --window "$id" Escape; then
        if kill -0 "$pid" 2>/dev/null; then echo "Escape did not reach window $id of the running program"
        else wait "$pid" || status=$?; echo "the program ended with $status before Escape:"; fi
        cat err; exit 1
      fi
      wait_for_end "$pid" 120 || status=$?
      [ "$status" = 1 ] || { echo "exit $status after Escape"; cat err; exit 1; }
      grep -q '^velkor: ' err || { echo "no velkor: line"; cat err; exit 1; }
      grep -q 'game data in .* cannot be used: ' err || { echo "no fatal line"; cat err; exit 1; }
      echo "the error window showed ($colours colours); Escape ended it with 1"
      ;;
    first-start)
      "$velkor" --data "$data" --user-dir U --no-intro --skip-registration --new-game 1 --frames 30 --log-level info \
        >out 2>err || { echo "velkor failed:"; cat err; exit 1; }
      grep -q 'first start: monitor 1920x1080 -> borderless fullscreen, zoom 2' err || {
        echo "no first-start line:"; cat err; exit 1
      }
      # Fullscreen or, where the window system refuses it (no window manager runs here), a window
      # of the whole screen: the map screen's canvas is the one zoom 2 was chosen for.
      grep -q 'canvas 960x540 (map screen)' err || {
        echo "the map screen's canvas is not 960x540:"; grep -E 'display:|canvas|window size' err; exit 1
      }
      [ "$(jq -c '[.fullscreen,.zoom]' U/velkor.json)" = "[true,2]" ] || {
        echo "settings file: $(cat U/velkor.json 2>/dev/null)"; exit 1
      }
      echo "first start on 1920x1080: borderless fullscreen, zoom 2, written; map screen 960x540"
      ;;
    later-start)
      # The settings where the first start's fullscreen was refused: a window of the screen's size.
      mkdir U H
      printf '{"fullscreen": false, "resolution": "1920x1080", "zoom": 2}\n' >U/velkor.json
      cp U/velkor.json H/
      # The title's canvas as the game draws it, headless, to compare the window's pictures with.
      "$velkor" --headless --data "$data" --user-dir H --window 1920x1080 --no-intro --skip-registration --frames 5 \
        --shot title.png >out 2>err || { echo "the headless title failed:"; cat err; exit 1; }
      "$velkor" --data "$data" --user-dir U --no-intro --skip-registration --log-level info >out 2>err &
      pid=$!
      id=$(find_window '^Velkor$' "$pid")
      [ -n "$id" ] || { echo "no window:"; cat err; exit 1; }
      # Waits (60 s at most) until the X server's picture of the window, W x H pixels, shows the
      # title whole: the 640x480 canvas at the largest whole scale that fits, in the middle, equal
      # to the headless canvas but for the pointer drawn over it (System menu row at the top
      # included), and the window's lower right corner (an eighth of each side) not black.
      title_shown() {
        local w=$1 h=$2 k x y off corner deadline=$((SECONDS + 60))
        k=$((w / 640 < h / 480 ? w / 640 : h / 480))
        x=$(((w - 640 * k) / 2)) y=$(((h - 480 * k) / 2))
        off=unknown corner=0
        while [ "$SECONDS" -lt "$deadline" ]; do
          kill -0 "$pid" 2>/dev/null || { echo "velkor ended:"; cat err; exit 1; }
          if window_picture "$id" shown.png && [ "$(identify -format '%wx%h' shown.png)" = "${w}x${h}" ]; then
            convert shown.png -crop "$((640 * k))x$((480 * k))+$x+$y" +repage -sample 640x480\! canvas.png
            off=$(compare -metric AE canvas.png title.png null: 2>&1 || true)
            # ImageMagick writes large counts in exponent notation.
            off=$(printf '%.0f' "${off%% *}")
            corner=$(convert shown.png -crop "$((w / 8))x$((h / 8))+$((w - w / 8))+$((h - h / 8))" +repage -format '%[max]' info:)
            [ "$off" -lt 3000 ] && [ "$corner" != 0 ] && return 0
          fi
          sleep 0.2
        done
        echo "within 60 s and without input the ${w}x${h} window did not show the title whole: $off of the canvas's" \
          "307200 pixels differ from the headless title, the lower right corner is $([ "$corner" = 0 ] && echo black || echo drawn)"
        grep -E 'window|display:' err | head -n 20
        kill "$pid"; wait "$pid" 2>/dev/null || true
        exit 1
      }
      title_shown 1920 1080
      # A resize from outside, again with no input.
      xdotool windowsize "$id" 1600 900
      title_shown 1600 900
      kill "$pid"; wait "$pid" 2>/dev/null || true
      echo "the title showed whole without input at 1920x1080 and after a resize to 1600x900"
      ;;
    refresh-waits)
      # The frame loop's own count of its waits, from the log line at its end.
      for run in headless window; do
        args=(--data "$data" --user-dir "U-$run" --window 640x480 --no-intro --skip-registration --frames 60
              --log-level info)
        # Headless frames are paced only when --fps is given.
        if [ "$run" = headless ]; then args+=(--headless); else args+=(--fps 60); fi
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
    language)
      "$velkor" --data "$data" --user-dir U --window 1280x800 --no-intro --skip-registration --no-videos \
        --log-file run.log --log-level info,app=debug,ui=trace >out 2>err &
      pid=$!
      # Waits (60 s at most) until a line after line SINCE of the game's log holds the extended
      # regular expression PATTERN, and prints it; the game flushes its log every frame.
      wait_log() {
        local since=$1 pattern=$2 deadline=$((SECONDS + 60)) hit
        while [ "$SECONDS" -lt "$deadline" ]; do
          hit=$(sed -n "$((since + 1)),\$p" run.log 2>/dev/null | grep -E -m 1 -- "$pattern" || true)
          [ -n "$hit" ] && { echo "$hit"; return 0; }
          kill -0 "$pid" 2>/dev/null || { echo "velkor ended while waiting for '$pattern':"; cat err; exit 1; }
          sleep 0.1
        done
        echo "no line with '$pattern' in the game's log within 60 s"; tail -n 20 run.log; exit 1
      }
      lines() { wc -l <run.log 2>/dev/null || echo 0; }
      # A click that the game has seen: the button goes up once its log shows the press.
      click() {
        local since
        xdotool mousemove --window "$id" "$1" "$2"
        since=$(lines)
        xdotool mousedown 1
        wait_log "$since" "\[ui\] .*: event 0x[0-9a-f]+ at " >/dev/null
        xdotool mouseup 1
      }
      # A picture of the window once it has settled: two pictures in a row alike (100 tries at most).
      settled() {
        local same
        window_picture "$id" "$1" || true
        for _ in $(seq 1 100); do
          sleep 0.2
          window_picture "$id" next.png || continue
          same=$(compare -metric AE "$1" next.png null: 2>&1 || true)
          mv next.png "$1"
          [ "${same%% *}" = 0 ] && return 0
        done
        echo "the window did not settle for $1"; exit 1
      }
      # Pixels in which two pictures differ, within the window rectangle X Y W H when given.
      differ() {
        if [ $# -gt 2 ]; then
          convert "$1" -crop "${5}x${6}+${3}+${4}" +repage a.png
          convert "$2" -crop "${5}x${6}+${3}+${4}" +repage b.png
          set -- a.png b.png
        fi
        local n
        n=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
        echo "${n%% *}"
      }
      id=$(find_window '^Velkor$' "$pid")
      [ -n "$id" ] || { echo "no window:"; cat err; exit 1; }
      wait_log 0 "System menu opened" >/dev/null
      # The 640x480 title canvas stands at scale 1 in the middle of the 1280x800 window: window
      # pixel = canvas pixel + (320, 160). The title's System menu has OPTIONEN at canvas
      # (290, 62); the options page (428x432 at canvas (106, 16)) has DEUTSCH and ENGLISH at
      # canvas (408, 244) and (472, 244).
      ox=320 oy=160
      since=$(lines)
      click $((ox + 290)) $((oy + 62))
      page=$(wait_log "$since" "options: remake window [0-9]+x[0-9]+ at \([0-9]+, [0-9]+\)")
      read -r pw ph px py <<<"$(sed -E 's/.*remake window ([0-9]+)x([0-9]+) at \(([0-9]+), ([0-9]+)\).*/\1 \2 \3 \4/' <<<"$page")"
      settled de.png
      # English: the note opens; its box is the first background saved after it opened.
      since=$(lines)
      click $((ox + 472)) $((oy + 244))
      wait_log "$since" "message box open: " >/dev/null
      box=$(wait_log "$since" "background saved: id=[0-9]+ rect=[0-9]+,[0-9]+ [0-9]+x[0-9]+")
      read -r bx by bw bh <<<"$(sed -E 's/.*rect=([0-9]+),([0-9]+) ([0-9]+)x([0-9]+).*/\1 \2 \3 \4/' <<<"$box")"
      settled note.png
      # The note closed with Enter, the pointer left on ENGLISH.
      xdotool key --window "$id" Return
      for _ in $(seq 1 100); do
        settled en.png
        [ "$(differ note.png en.png)" != 0 ] && break
      done
      # A full repaint of the English page: the same button once more, which asks for no note.
      since=$(lines)
      click $((ox + 472)) $((oy + 244))
      wait_log "$since" "option button 1020 pressed" >/dev/null
      settled repaint.png
      stale=$(differ en.png repaint.png)
      [ "$stale" = 0 ] || { echo "after the note the window differs from a repaint of the English page in $stale pixels"; exit 1; }
      # Where the note lay over the page, most pixels were the note's.
      x0=$((bx > px ? bx : px)) y0=$((by > py ? by : py))
      x1=$((bx + bw < px + pw ? bx + bw : px + pw)) y1=$((by + bh < py + ph ? by + bh : py + ph))
      [ "$x1" -gt "$x0" ] && [ "$y1" -gt "$y0" ] || { echo "the note ($box) does not lie over the page ($page)"; exit 1; }
      covered=$(differ note.png repaint.png $((ox + x0)) $((oy + y0)) $((x1 - x0)) $((y1 - y0)))
      area=$(((x1 - x0) * (y1 - y0)))
      [ $((2 * covered)) -gt "$area" ] || { echo "the note showed in only $covered of the $area pixels where it lies over the page"; exit 1; }
      # Back to German, the pointer where it was for the first picture.
      since=$(lines)
      click $((ox + 408)) $((oy + 244))
      wait_log "$since" "option button 1019 pressed" >/dev/null
      xdotool mousemove --window "$id" $((ox + 290)) $((oy + 62))
      settled de2.png
      back=$(differ de.png de2.png)
      [ "$back" = 0 ] || { echo "back in German the window differs from the page before the switch in $back pixels"; exit 1; }
      kill "$pid"; wait "$pid" 2>/dev/null || true
      echo "the note covered $covered of $area pixels of the page; English and German pages show no stale labels"
      ;;
    *) echo "unknown mode $mode" >&2; exit 2 ;;
  esac
  exit 0
fi

need_tools Xvfb xdotool import compare convert identify jq
screen="1600x1200x24"
case "$mode" in first-start | later-start) screen="1920x1080x24" ;; esac
scratch_work
# The software renderer: the X server then holds the pixels that import reads.
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEO_DRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIO_DRIVER=dummy VELKOR_LOG= \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  bash "$(dirname "$0")/../../../../scripts/own_x_server.sh" "$screen" bash "$0" "$mode" "$velkor" "$data" --inner "$work"
