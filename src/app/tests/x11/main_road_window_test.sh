#!/usr/bin/env bash
# The main road of the synthetic edition played once in a real window: the game program runs
# without --headless on the X server of DISPLAY (SDL's x11 driver) in a 1280x800 window and is
# driven from outside with xdotool, step by step as src/app/tests/shell/synthetic/main_road.jsonl
# plays it headless: a new game on MAP01 from the title menu, a rail line dragged between the two
# towns, a station at each end, a train bought in the purchase window and placed with the
# placement tool, a timetable over both stations, time at full speed (the System menu's speed
# window) until fares raise the cash, a save into slot 1 through the System menu, back to the
# title and the slot loaded from its list.
#   main_road_window_test.sh VELKOR CD SHOTS
#     VELKOR  the game program of the synthetic build (velkor-cli stands beside it)
#     CD      the synthetic CD (its ISO or folder), imported first
#     SHOTS   the folder for the X server's pictures of the window (emptied first)
# Exit 77: a tool or the X display is missing (skipped).
#
# Where to click comes from headless runs of the same steps: main_road.jsonl itself and a short
# script for the speed window, whose log (game_script=debug) gives the window pixel of every click
# and drag. Each step waits for the log line that shows its outcome (the game flushes its log
# file every frame), never for a fixed time, with a guard of 60 s per wait.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=x11_tools.sh
source "$here/x11_tools.sh"
[ $# -eq 3 ] || { echo "usage: main_road_window_test.sh VELKOR CD SHOTS" >&2; exit 2; }
velkor=$(realpath "$1")
cd_image=$(realpath "$2")
mkdir -p "$3"
shots=$(realpath "$3")
cli=$(dirname "$velkor")/velkor-cli
road=$here/../shell/synthetic/main_road.jsonl
need_tools xdotool import identify
[ -n "${DISPLAY:-}" ] || { echo "skipped: no X display (run it under scripts/own_x_server.sh)"; exit 77; }
rm -f "$shots"/*.png

work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
export SDL_AUDIO_DRIVER=dummy VELKOR_LOG=
log=$work/run.log

fail() {
  echo "main road in a window: $*" >&2
  if [ -f "$log" ]; then
    cp "$log" "$shots/run.log"
    echo "--- the last lines of the game's log (all of it in $shots/run.log):" >&2
    tail -n 30 "$log" | cut -c 1-400 >&2
  fi
  exit 1
}

# The synthetic CD imported by the game program.
"$velkor" --import "$cd_image" --data D --no-audio --headless >import.out 2>import.err ||
  { cat import.err >&2; fail "the import failed"; }

# ---- the headless runs that give the window pixels ----

levels="info,game_script=debug,app=debug,ui=trace"
mkdir dry
cp "$road" dry/main_road.jsonl
# The speed window from the map screen as a player opens it: Alt+S, the System menu's SPIELTAKT row
# (slot 8 of the Modern map-screen menu: NEUES SPIEL, SPIEL LADEN, SPIEL SICHERN, OPTIONEN, the
# rule and mod rows, SPIELINFO, SPIELTAKT; 20 pixels a row from SPIEL SICHERN at y 62 in
# main_road.jsonl), then the window's "-" button one step slower and the slider's last cell for
# full speed: scripts/try.sh clicks them at (252, 228) and (439, 228) in the window drawn at
# (240, 192) of its 640x480 canvas; from the menu of the 1280x800 map screen the window is drawn
# at (560, 192) (its "T6.FMT window 10 at" log line). A new player starts at full speed already,
# so the step down lets the log show the speed being raised.
cat >dry/speed.jsonl <<'EOF'
{"do":"frames","n":5}
{"do":"click","x":318,"y":22}
{"do":"frames","n":3}
{"do":"click","x":380,"y":67}
{"do":"frames","n":5}
{"do":"key","name":"enter"}
{"do":"frames","n":3}
{"do":"key","name":"enter"}
{"do":"frames","n":3}
{"do":"key","name":"s","mods":["alt"]}
{"do":"frames","n":3}
{"do":"click","x":638,"y":182}
{"do":"frames","n":3}
{"do":"expect","window":"speed"}
{"do":"click","x":572,"y":228}
{"do":"frames","n":2}
{"do":"expect","speed":78}
{"do":"click","x":759,"y":228}
{"do":"frames","n":2}
{"do":"expect","speed":80}
{"do":"key","name":"escape"}
{"do":"frames","n":3}
EOF
for script in main_road speed; do
  (cd dry && "$velkor" --headless --data ../D --user-dir "user-$script" --window 1280x800 --game-script "$script.jsonl" \
    --log-file "$script.log" --log-level "$levels" >"$script.out" 2>"$script.err") ||
    { cat "dry/$script.err" >&2; fail "the headless run of $script.jsonl failed"; }
done

# The window pixel(s) of the first step of SCRIPT (in dry/) whose line holds FRAGMENT: "X Y" for a
# click, "X Y X2 Y2 STEPS" for a drag.
pixels() {
  local script=$1 fragment=$2 line found
  line=$(grep -n -m 1 -F -- "$fragment" "dry/$script.jsonl" | cut -d: -f1)
  [ -n "$line" ] || fail "no step with $fragment in $script.jsonl"
  found=$(awk -v step="$script.jsonl:$line: " '
    index($0, step) { on = 1; next }
    on && / \[game_script\] / && /\.jsonl:[0-9]+: / { exit }
    on && match($0, /window pixel \([0-9]+, [0-9]+\)( to \([0-9]+, [0-9]+\) in [0-9]+ steps)?/) {
      s = substr($0, RSTART, RLENGTH); gsub(/[^0-9]+/, " ", s); sub(/^ /, "", s); sub(/ $/, "", s); print s; exit
    }' "dry/$script.log")
  [ -n "$found" ] || fail "the headless run logged no window pixel for $script.jsonl:$line"
  echo "$found"
}

# The text of the first line of the headless road's log that holds FRAGMENT, from FRAGMENT on:
# the same line must show in the window's run.
dry_line() {
  local text
  text=$(grep -F -m 1 -- "$1" dry/main_road.log || true)
  [ -n "$text" ] || fail "the headless road logged no line with '$1'"
  printf '%s%s\n' "$1" "${text#*"$1"}"
}

# ---- the window ----

SDL_VIDEO_DRIVER=x11 SDL_RENDER_DRIVER=software "$velkor" --data D --user-dir U --window 1280x800 --no-intro \
  --skip-registration --no-videos --log-file "$log" --log-level "$levels" >run.out 2>run.err &
pid=$!

# Waits until a line after line SINCE of the game's log holds the extended regular expression
# PATTERN; fails after 60 s or when the game ended. Prints the first such line.
wait_for() {
  local since=$1 pattern=$2 deadline=$((SECONDS + 60)) hit
  while [ "$SECONDS" -lt "$deadline" ]; do
    hit=$(sed -n "$((since + 1)),\$p" "$log" 2>/dev/null | grep -E -m 1 -- "$pattern" || true)
    [ -n "$hit" ] && { echo "$hit"; return 0; }
    kill -0 "$pid" 2>/dev/null || { cat run.err >&2; fail "the game ended while waiting for '$pattern'"; }
    sleep 0.1
  done
  fail "no line with '$pattern' in the game's log within 60 s"
}
lines() { wc -l <"$log" 2>/dev/null || echo 0; }
# `then_wait PATTERN COMMAND...`: runs COMMAND, then waits for PATTERN in what the log gets after it.
then_wait() {
  local pattern=$1 since
  shift
  since=$(lines)
  "$@"
  wait_for "$since" "$pattern" >/dev/null
}
# The same, for the exact text of a line that the headless road logged (FRAGMENT onwards).
then_same() {
  local pattern
  pattern=$(same_as_dry "$1")
  shift
  then_wait "$pattern" "$@"
}
# The regular expression of that line's text.
same_as_dry() {
  local text
  text=$(dry_line "$1")
  printf '%s$' "$(printf '%s' "$text" | sed 's/[][\.*^$()+?{}|]/\\&/g')"
}

# The game reads the left button once a frame, and many of its boxes act only while it sees the
# button held: a press and release between two frames would be lost, as with the DOS game. So the
# button is let go only once the game has reported the press (its "event" line at trace level). A
# window that one press closes (the quit window) drops a press in its first quarter second and
# says so: the button is let go and pressed again.
press_and_hold() {
  local since hit tries=0
  while :; do
    since=$(lines)
    xdotool mousedown 1
    hit=$(wait_for "$since" "\[ui\] .*: (event 0x[0-9a-f]+ at [0-9]+,[0-9]+ |press dropped: )")
    [[ "$hit" == *"press dropped: "* ]] || return 0
    xdotool mouseup 1
    tries=$((tries + 1))
    [ "$tries" -lt 10 ] || fail "every press was dropped as too early"
  done
}
click() {
  xdotool mousemove --window "$id" "$1" "$2"
  press_and_hold
  xdotool mouseup 1
}
click_at() {
  local x y
  read -r x y <<<"$(pixels "$1" "$2")"
  click "$x" "$y"
}
# The same for a box that reports nothing itself (the speed slider): the button is let go once
# the log shows PATTERN, the press's outcome.
hold_at() {
  local x y since
  read -r x y <<<"$(pixels "$2" "$3")"
  xdotool mousemove --window "$id" "$x" "$y"
  since=$(lines)
  xdotool mousedown 1
  wait_for "$since" "$1" >/dev/null
  xdotool mouseup 1
}
key() { xdotool key "$@"; }
drag() {
  local ax ay bx by steps i
  read -r ax ay bx by steps <<<"$(pixels main_road "$1")"
  # The headless drag: press at the start, STEPS-1 moves between, the end, release.
  xdotool mousemove --window "$id" "$ax" "$ay"
  press_and_hold
  for ((i = 1; i < steps; i++)); do
    xdotool mousemove --window "$id" $((ax + (bx - ax) * i / steps)) $((ay + (by - ay) * i / steps))
  done
  xdotool mousemove --window "$id" "$bx" "$by"
  xdotool mouseup 1
}
# A picture of the window; it must show more than a few colours.
shot() {
  import -window "$id" "$shots/$1.png" || fail "no picture of the window for $1"
  local colours
  colours=$(identify -format %k "$shots/$1.png")
  [ "$colours" -gt 16 ] || fail "the picture $1.png shows only $colours colours"
  echo "picture $1.png: $colours colours"
}

wait_for 0 "\[app\].*: title screen$" >/dev/null
id=$(find_window '^Velkor$' "$pid")
[ -n "$id" ] || fail "no window titled Velkor"
eval "$(xdotool getwindowgeometry --shell "$id")"
if [ "$WIDTH" != 1280 ] || [ "$HEIGHT" != 800 ]; then fail "the window is ${WIDTH}x${HEIGHT}, not 1280x800"; fi
xdotool windowfocus --sync "$id"

# New game: NEUES SPIEL, the map's row; the greeting and the news page closed with Enter. The
# game runs once the first day's figures are sampled.
then_wait "list window 0 of menu item" click_at main_road '"x":318,"y":22'
since=$(lines)
click_at main_road '"x":380,"y":67'
# The map screen shows the map where the headless run showed it, and the greeting is up.
wait_for "$since" "$(same_as_dry "map screen: ")" >/dev/null
wait_for "$since" "message box open: " >/dev/null
then_wait "news page .* composed" key Return
then_wait "insights: sample 1 at" key Return

# The rail line: the tool from the tool column, the headless drag, the same command.
then_wait "window 'tool_rail' open" click_at main_road '"x":8,"y":82'
then_same "track_drag " drag '"do":"drag_cells"'
then_wait "window 'tool_rail' closed" key Escape
shot map-line

# The stations at both ends.
then_wait "window 'tool_station' open" click_at main_road '"x":8,"y":136'
then_same "station_tool bus=0 type=0 remove=0 x=46 " click_at main_road '"cell_x":46,"cell_y":22'
then_same "station_tool bus=0 type=0 remove=0 x=36 " click_at main_road '"cell_x":36,"cell_y":41'
then_wait "window 'tool_station' closed" key Escape

# The train: model 2, slot 0, three cars, bought; placed on the line.
then_wait "window 'tool_train_purchase' open" click_at main_road '"x":8,"y":118'
then_wait "vehicle purchase 0x1c9: mode buy slot 0 model 2" click_at main_road '"x":112,"y":78'
then_wait "vehicle purchase 0x132: mode buy slot 0 model 2" click_at main_road '"x":466,"y":78'
then_wait "vehicle purchase 0x3eb: mode buy slot 0 model 2 cars 3" click_at main_road '"x":495,"y":205'
then_same "vehicle_buy " click_at main_road '"x":600,"y":248'
shot purchase
then_wait "window 'tool_train_purchase' closed" key Escape
then_wait "window 'tool_train_placement' open" click_at main_road '"x":8,"y":100'
then_wait "tool 1: vehicle slot 0 selected" click_at main_road '"x":51,"y":78'
then_same "vehicle_place " click_at main_road '"cell_x":41,"cell_y":30'
then_wait "window 'tool_train_placement' closed" key Escape

# The timetable: rows 0 and 1 each chosen, then its stop set.
then_wait "window 'tool_train_schedule' open" click_at main_road '"x":8,"y":154'
then_wait "map preview" click_at main_road '"x":150,"y":214'
then_same "schedule_stop slot=0 edit=0 row=0 " click_at main_road '"x":506,"y":367'
then_wait "map preview" click_at main_road '"x":150,"y":233'
then_same "schedule_stop slot=0 edit=0 row=1 " click_at main_road '"x":506,"y":367'
then_wait "window 'tool_train_schedule' closed" key Escape

# Full speed from the speed window of the System menu.
then_wait "System menu opened \(game true" key alt+s
then_wait "window 'speed' open" click_at speed '"x":638,"y":182'
hold_at "game speed 78$" speed '"x":572,"y":228'
hold_at "game speed 80$" speed '"x":759,"y":228'
then_wait "window 'speed' closed" key Escape
# The System menu, back after the window, closes too.
then_wait "System menu closed" key Escape

# Time runs until the train's fares have raised the cash above what it was before its first fare,
# three fares in all; a message that holds the game is closed with Enter, as a player does.
since=$(lines)
first=$(wait_for "$since" "insights: vehicle 0 earned ")
earned=$(sed -n 's/.*vehicle 0 earned \([0-9]*\) .*/\1/p' <<<"$first")
cash_before=$(( $(sed -n 's/.*, cash \(-\{0,1\}[0-9]*\)$/\1/p' <<<"$first") - earned ))
fares=0 seen=$since deadline=$((SECONDS + 120))
while [ "$fares" -lt 3 ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the train earned $fares fares in 120 s"
  kill -0 "$pid" 2>/dev/null || fail "the game ended while time ran"
  now=$(lines)
  new=$(sed -n "$((seen + 1)),${now}p" "$log")
  seen=$now
  fares=$((fares + $(grep -c "insights: vehicle 0 earned " <<<"$new" || true)))
  if grep -q -E "auto-pause after a message|message log: " <<<"$new"; then key Return; fi
  sleep 0.2
done
echo "cash before the first fare: $cash_before; $fares fares"

# The save: System menu, SPIEL SICHERN, slot 1, the name as offered.
then_wait "System menu opened \(game true" key alt+s
then_wait "list window 2 of menu item" click_at main_road '"x":638,"y":62'
then_wait "window 'text_input' open" click_at main_road '"x":800,"y":115'
since=$(lines)
key Return
saved=$(wait_for "$since" "saved '.*' to U/saves/SAV01: ")
wait_for "$since" "save written atomically to U/saves/SAV01$" >/dev/null

# Back to the title: BEENDEN and the main-menu strip, clicked again when the game asks once more.
then_wait "System menu opened \(game true" key alt+s
then_wait "window 'quit' open" click_at main_road '"x":638,"y":222'
since=$(lines)
click_at main_road '"x":655,"y":294'
answer=$(wait_for "$since" "main menu: the game is unsaved, asking once more|main menu confirmed")
if [[ "$answer" == *"asking once more"* ]]; then
  then_wait "main menu confirmed" click_at main_road '"x":655,"y":294'
fi
wait_for "$since" "\[app\].*: title screen$" >/dev/null

# SPIEL LADEN, slot 1: the game as it was saved.
then_wait "list window 1 of menu item" click_at main_road '"x":318,"y":42'
since=$(lines)
click_at main_road '"x":400,"y":99'
loaded=$(wait_for "$since" "loaded '.*' \(scenario [0-9]+\) from U/saves/SAV01: ")
wait_for "$since" "map screen: " >/dev/null
shot loaded
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""

# ---- the outcome ----

# The loaded game has the saved cash and starts at the next full hour after the save (the load
# rules), which is the next day when the save fell in hour 23.
saved_at=$(sed -n 's/.* to U\/saves\/SAV01: \(.*\)$/\1/p' <<<"$saved")
loaded_at=$(sed -n 's/.*SAV01: \(.*\)$/\1/p' <<<"$loaded")
saved_day=${saved_at%% *}
loaded_day=${loaded_at%% *}
saved_hour=$(sed -n 's/^[^ ]* \([0-9][0-9]\):.*/\1/p' <<<"$saved_at")
loaded_hour=$(sed -n 's/^[^ ]* \([0-9][0-9]\):.*/\1/p' <<<"$loaded_at")
if [ -z "$saved_at" ] || [ -z "$saved_hour" ] || [ -z "$loaded_hour" ] || [ "${saved_at#*, }" != "${loaded_at#*, }" ] ||
  [ $(((10#$saved_hour + 1) % 24)) -ne $((10#$loaded_hour)) ] ||
  { [ "$saved_hour" != 23 ] && [ "$saved_day" != "$loaded_day" ]; } ||
  { [ "$saved_hour" = 23 ] && [ "$saved_day" = "$loaded_day" ]; }; then
  fail "saved '$saved_at', loaded '$loaded_at'"
fi
# velkor-cli reads the slot's cash: above the cash before the first fare.
info=$("$cli" save info U/saves/SAV01) || fail "velkor-cli save info failed"
cash=$(sed -n 's/.*, cash \(-\{0,1\}[0-9]*\) units$/\1/p' <<<"$info" | head -n 1)
[ -n "$cash" ] || fail "no cash in: $info"
[ "$cash" -gt "$cash_before" ] || fail "the saved cash $cash is not above $cash_before, the cash before the first fare"
# The slot loaded headless: both stations and the train on the map.
mkdir -p check/user/saves
cp -r U/saves/SAV01 check/user/saves/
cat >check/check.jsonl <<'EOF'
{"do":"frames","n":3}
{"do":"load","slot":1}
{"do":"frames","n":2}
{"do":"expect","screen":"map"}
{"do":"expect","x":45,"y":21,"level":3,"piece":128}
{"do":"expect","x":34,"y":44,"level":3,"piece":128}
{"do":"expect","vehicle":0,"model":2,"cars":3,"on_map":true}
EOF
(cd check && "$velkor" --headless --data ../D --user-dir user --window 1280x800 --game-script check.jsonl \
  --log-file check.log >check.out 2>check.err) || { cat check/check.err >&2; fail "slot 1 does not hold the line"; }
grep -q "check.jsonl: all 7 steps ran" check/check.log || fail "the check of slot 1 did not run to its end"
echo "the main road in a real window: saved and loaded ${saved_at}; cash $cash above $cash_before; stations and train in slot 1"
