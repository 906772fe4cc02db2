#!/usr/bin/env bash
# Times the frames of the running game: `velkor --headless --bench-frames` on the synthetic
# edition's map MAP07 (the fixture game with its trains and buses, saved once its opening newspaper
# is closed, then loaded by every row), for Classic 640x480 and
# Modern 1280x800, 1920x1080 and 2560x1440, each standing (the game at its own speed, no input),
# scrolling without pause (a game script holding the right Shift and an arrow key down, round
# and round) and at speed 80 with the trains moving; then the screens a player meets first: a new
# game on MAP07 with its greeting up (the first game's picture and the secretary's message), a
# new game with messages off at speed 80, whose opening newspaper stays over the map, and the
# title screen (at 640x480 between edge-filled bars in Modern); and in Modern 1280x800 the game at
# speed 80 quick-saved every 180 frames (3 s of the run's 60 frames a second), and the game at
# speed 80 with the monthly autosave on, quick-saved a few frames before each of three month ends
# (so that each autosave falls while a quick save is written). Prints one
# table: average, 95th percentile and maximum of each part of a frame (sim, map, ui, convert,
# present, total) after the first frame, and the first frame's total, in milliseconds, every run
# pinned to one core.
#   bench/game_frames.sh [data folder] [frames (600)]
# Without a data folder the synthetic edition is imported into build-synthetic/bench-data
# (building build-synthetic/ first when its programs are missing, as scripts/test.sh does).
# VELKOR_BENCH_CORE picks the core (default: the last one); VELKOR=<program> times another build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
frames=${2:-600}
core=${VELKOR_BENCH_CORE:-$(($(nproc) - 1))}
syn=$root/build-synthetic
# shellcheck source=bench/game_data.sh
source "$root/bench/game_data.sh"
data=$(game_bench_data "${1:-}")
velkor=${VELKOR:-$syn/bin/velkor}

work=$(mktemp -d /tmp/velkor-game-frames.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The game the rows time: a new game on MAP07 opens with the newspaper, which holds the game still
# until a click closes it; a click on the page closes it and the game is saved into slot
# 1 of a user folder that every row starts from a copy of (--load 1), so that the rows time the
# running game and not the newspaper. Messages off: a message box stops the game, and the trains
# are to move.
base=$work/base
game_bench_base "$base" '{"messages": false}'

# The scripts of the rows. Each plays exactly `frames` frames (one frame a step), so that the run
# ends with its script: a run cut off by --bench-frames with steps left counts as a failed script.
script() {
  local mode=$1 n=$frames
  case "$mode" in
    standing) echo "{\"do\":\"frames\",\"n\":$n}" ;;
    speed80)
      echo '{"do":"speed","value":80}'
      echo "{\"do\":\"frames\",\"n\":$n}"
      ;;
    saving80)
      # The quick-save key (F5) every 180 frames; a tap takes two frames.
      echo '{"do":"speed","value":80}'
      local left=$n
      while [ "$left" -ge 180 ]; do
        echo '{"do":"frames","n":178}'
        echo '{"do":"key","name":"f5"}'
        left=$((left - 180))
      done
      [ "$left" -gt 0 ] && echo "{\"do\":\"frames\",\"n\":$left}"
      ;;
    monthsave80)
      # The loaded game resumes on 1 April at 01:00. At speed 80 a game day takes about 99 frames:
      # the quick-save key (F5) 95 frames into the last day of April, May and June, so that the
      # month's autosave falls while the quick save is written; then into the next month.
      echo '{"do":"speed","value":80}'
      for days in 29 30 29; do
        echo "{\"do\":\"wait_days\",\"n\":$days}"
        echo '{"do":"frames","n":95}'
        echo '{"do":"key","name":"f5"}'
        echo '{"do":"wait_days","n":1}'
        echo '{"do":"frames","n":5}'
      done
      ;;
    scrolling)
      # The right Shift held, then an arrow key pressed again every frame, 30 frames each way
      # round a square, as often as the frames need.
      echo '{"do":"key","name":"rshift","action":"down"}'
      local left=$((n - 1))
      while [ "$left" -gt 0 ]; do
        for key in right down left up; do
          for _ in $(seq 30); do
            [ "$left" -gt 1 ] || break
            echo "{\"do\":\"key\",\"name\":\"$key\",\"action\":\"down\"}"
            left=$((left - 1))
          done
          [ "$left" -gt 0 ] || break
          echo "{\"do\":\"key\",\"name\":\"$key\",\"action\":\"up\"}"
          left=$((left - 1))
        done
      done
      ;;
  esac
}

# One run from a copy of the user folder given first: prints "<part> <avg> <p95> <max>" lines of
# the bench report and "first <total>".
run() {
  local from=$1 user=$work/user-$RANDOM
  shift
  cp -r "$from" "$user"
  taskset -c "$core" "$velkor" --headless --data "$data" --user-dir "$user" --no-intro --skip-registration \
    --log-level "${levels:-warn}" --bench-frames "${bench_frames:-$((frames + 10))}" "$@" >"$work/out" 2>"$work/err" || {
    cat "$work/err" >&2
    return 1
  }
  head -n 1 "$work/out" >"$work/head"
  awk '$1 ~ /^(sim|map|ui|convert|present|total)$/ { print $1, $2, $3, $4 } $1 == "first" { print $1, $2 }' "$work/out"
}

# The user folders of the new games: a fresh one (messages on, so the first game greets), and one
# with messages off, whose new game opens with the newspaper.
fresh=$work/fresh
mkdir -p "$fresh"
quiet=$work/quiet
mkdir -p "$quiet"
echo '{"messages": false}' >"$quiet/velkor.json"
# The saved game with the monthly autosave on.
monthly=$work/monthly
cp -r "$base" "$monthly"
echo '{"messages": false, "autosave": "monthly"}' >"$monthly/velkor.json"

echo "game frames: $frames frames a run, $(nproc) cores, pinned to core $core, $(uptime | sed 's/.*load average/load average/')"
echo "$(basename "$velkor") on $data (MAP07); each cell: average / 95th percentile / maximum in ms"
printf '%-30s %-20s %-20s %-20s %-20s %-20s %-20s %s\n' "row" "sim" "map" "ui" "convert" "present" "total" "first"
for size in classic 1280x800 1920x1080 2560x1440; do
  if [ "$size" = classic ]; then
    screen=(--classic --window 640x480)
    label="Classic 640x480"
  else
    screen=(--window "$size")
    label="Modern $size"
  fi
  modes=(standing scrolling speed80 greeting newspaper80 title)
  [ "$size" = 1280x800 ] && modes+=(saving80 monthsave80)
  for mode in "${modes[@]}"; do
    from=$base
    case "$mode" in
      title)
        script standing >"$work/$mode.jsonl"
        extra=()
        from=$fresh
        ;;
      greeting)
        script standing >"$work/$mode.jsonl"
        extra=(--new-game 7)
        from=$fresh
        ;;
      newspaper80)
        script standing >"$work/$mode.jsonl"
        extra=(--new-game 7 --speed 80)
        from=$quiet
        ;;
      monthsave80)
        script "$mode" >"$work/$mode.jsonl"
        extra=(--load 1 --speed 80)
        from=$monthly
        ;;
      *)
        script "$mode" >"$work/$mode.jsonl"
        extra=(--load 1)
        [ "$mode" = speed80 ] || [ "$mode" = saving80 ] && extra+=(--speed 80)
        ;;
    esac
    extra+=(--game-script "$work/$mode.jsonl")
    # The saving rows log the application's lines too, to count the saves written; the month row
    # runs until its script ends (about three game months).
    levels=warn
    bench_frames=
    [ "$mode" = saving80 ] || [ "$mode" = monthsave80 ] && levels=warn,app=info
    [ "$mode" = monthsave80 ] && bench_frames=20000
    lines=$(run "$from" "${screen[@]}" "${extra[@]}")
    if [ "$mode" = monthsave80 ]; then
      # Three quick saves and the three monthly autosaves that fell while they were written.
      saves=$(grep -c "quick save written" "$work/err" || true)
      autosaves=$(grep -c "autosave .* into AUTO" "$work/err" || true)
      [ "$saves" = 3 ] && [ "$autosaves" = 3 ] || {
        echo "monthsave80: $saves quick saves and $autosaves autosaves written, 3 of each expected" >&2
        exit 1
      }
    fi
    if [ "$mode" = saving80 ]; then
      # Every quick save was written and reported: one note line each in the log.
      saves=$(grep -c "quick save written" "$work/err" || true)
      [ "$saves" -ge $((frames / 180)) ] || {
        echo "saving80: $saves quick saves written, $((frames / 180)) expected" >&2
        exit 1
      }
    fi
    row=$(printf '%-30s' "$label $mode")
    for part in sim map ui convert present total; do
      cell=$(echo "$lines" | awk -v p="$part" '$1 == p { printf "%.2f / %.2f / %.2f", $2, $3, $4 }')
      row+=$(printf ' %-20s' "$cell")
    done
    row+=" $(echo "$lines" | awk '$1 == "first" { printf "%.2f", $2 }')"
    echo "$row"
  done
done
echo "after the runs: $(uptime | sed 's/.*load average/load average/')"
