#!/usr/bin/env bash
# Tries the game without any game data of one's own, on the synthetic CD edition (made-up files
# that the tests use):
#   scripts/try.sh              builds what is missing, imports the synthetic CD into a scratch
#                               folder and starts velkor in a window on a new game
#   scripts/try.sh --headless   plays a short headless game instead and writes its pictures, with
#                               an index.html that shows them
#   scripts/try.sh --walkthrough  plays the walk-through "Your first railway" of docs/playing.md
#                               (its game script src/app/tests/shell/synthetic/first_railway.jsonl)
#                               headless, in a 1280x800 window and as a first start on a 1920x1080
#                               monitor shows it (full screen at zoom 2), and writes a picture of
#                               each step of both, with an index.html that shows them
# Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) the headless game is played.
# The builds are the ones scripts/test.sh makes for its synthetic stage: build/ for the edition's
# writer, build-synthetic/ for velkor and velkor-cli, whose built-in de-cd manifest is the
# synthetic edition's.
# Environment:
#   VELKOR_TRY_MAP   the map of the new game (a number or a name; default 1, the playable map)
#   VELKOR_TRY_DIR   the scratch folder (default build-synthetic/try): data/ the imported CD,
#                    user/ the user folder (settings, saves, logs), shots/ the headless pictures,
#                    walkthrough/ the walk-through's pictures (1280x800/ and 1920x1080/, each
#                    with its own user folder)
#   JOBS             parallel build jobs (passed on to scripts/build.sh)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

headless=no
walkthrough=no
case "${1:-}" in
  --headless) headless=yes ;;
  --walkthrough) walkthrough=yes ;;
  "") ;;
  *) echo "usage: scripts/try.sh [--headless | --walkthrough]" >&2; exit 2 ;;
esac
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then headless=yes; fi

map=${VELKOR_TRY_MAP:-1}
dir=${VELKOR_TRY_DIR:-$root/build-synthetic/try}
synthetic=$root/build-synthetic
writer=$root/build/bin/velkor-synthetic-edition
iso=$synthetic/edition/image/de-cd.iso

# The edition's writer, then the edition (again when the writer is newer than it), then the
# programs that know it.
bash "$root/scripts/build.sh" -- --target velkor-synthetic-edition
if [ ! -f "$synthetic/manifests/de-cd.tsv" ] || [ ! -f "$iso" ] || [ "$writer" -nt "$synthetic/manifests/de-cd.tsv" ]; then
  echo "try: writing the synthetic edition into $synthetic/edition"
  "$writer" "$root/data/editions" "$synthetic/edition" "$synthetic/manifests" >/dev/null
fi
bash "$root/scripts/build.sh" --synthetic -- --target velkor-cli velkor
velkor=$synthetic/bin/velkor

# The import, again when the CD is newer than the last one.
mkdir -p "$dir"
stamp=$dir/data/.imported
if [ ! -f "$stamp" ] || [ "$iso" -nt "$stamp" ]; then
  echo "try: importing the synthetic CD into $dir/data"
  rm -rf "$dir/data"
  "$velkor" --import "$iso" --data "$dir/data" --user-dir "$dir/user" --no-audio --headless >"$dir/import.json" \
    2>"$dir/import.log" || { cat "$dir/import.log" >&2; exit 1; }
  touch "$stamp"
fi

# The walk-through, played by its game script on map 1 in a new user folder each time (the script
# begins with the greeting of a first game), once in each setting the script is written for; its
# pictures are taken after the steps they name.
if [ "$walkthrough" = yes ]; then
  walk=$dir/walkthrough
  rm -rf "$walk"
  captions=("01-start|1. The map after the greeting and the newspaper" "01-messages-off|1. NACHRICHT AUS in the options"
    "02-track-tool|2. The track tool GLEIS" "03-straight-refused|3. A drag straight across lays nothing and says why"
    "03-track|3. The track between the towns" "04-type-refused|4. A station of another type refused"
    "04-ghost-on-rails|4. On the rails the station's ghost is a red strip"
    "04-station-refused|4. A station refused for its side" "04-stations|4. A station at each end"
    "05-bought|5. The train bought in ZUGAUSWAHL: a green bar under number 1" "05-cash|5. The cash (KASSE) in the UMSATZ bar"
    "06-placed|6. The train on the track" "06-timetable|6. Its timetable, already filled"
    "07-outside|7. The train waits off the map past the northern station: LAGE FÄHRT, ERLÖS 0"
    "07-earning|7. The panel's ERLÖS line shows the train's fares")
  lines=()
  for setting in "1280x800|--window 1280x800" "1920x1080|--window 1920x1080 --zoom 2"; do
    name=${setting%%|*}
    read -r -a size <<<"${setting#*|}"
    mkdir -p "$walk/$name"
    cp "$root/src/app/tests/shell/synthetic/first_railway.jsonl" "$walk/$name/"
    echo "try: playing the walk-through of docs/playing.md (first_railway.jsonl) on map 1, $name"
    if ! (cd "$walk/$name" && SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=${SDL_AUDIO_DRIVER:-dummy} "$velkor" --headless \
      --data "$dir/data" --user-dir user "${size[@]}" --new-game 1 --game-script first_railway.jsonl \
      --log-file velkor.log >console.txt 2>&1); then
      tail -n 20 "$walk/$name/console.txt" >&2
      echo "try: the walk-through failed; its log is $walk/$name/velkor.log" >&2
      exit 1
    fi
    for c in "${captions[@]}"; do lines+=("$name/${c%%|*}|$name: ${c#*|}"); done
  done
  printf '%s\n' "${lines[@]}" | bash "$root/scripts/shots_index.sh" "$walk" "Velkor: your first railway, step by step"
  echo "try: pictures of the walk-through in $walk (index.html shows them)"
  exit 0
fi

if [ "$headless" = no ]; then
  echo "try: starting velkor on map $map (log: $dir/user/logs/velkor.log)"
  echo "try: docs/playing.md begins with a walk-through of a first railway on this map;"
  echo "     scripts/try.sh --walkthrough shows its steps as pictures."
  exec "$velkor" --data "$dir/data" --user-dir "$dir/user" --new-game "$map"
fi

# A short headless game: the greeting and the first news page closed, the train purchase window,
# the station tool and the speed window shown and closed (its "-" button one step slower, then
# the slider's last cell for full speed, as a player clicks them), then two game days at full
# speed; each picture is taken after the step its caption names.
shots=$dir/shots
rm -rf "$shots"
mkdir -p "$shots"
cat >"$shots/try.jsonl" <<'EOF'
{"do":"frames","n":3}
{"do":"key","name":"enter"}
{"do":"frames","n":2}
{"do":"expect","screen":"map"}
{"do":"key","name":"enter"}
{"do":"frames","n":2}
{"do":"expect","window":"vehicle_panel"}
{"do":"open_window","name":"tool_train_purchase"}
{"do":"frames","n":2}
{"do":"expect","window":"tool_train_purchase"}
{"do":"shot","file":"purchase.png"}
{"do":"key","name":"escape"}
{"do":"frames","n":2}
{"do":"expect","window":"vehicle_panel"}
{"do":"open_window","name":"tool_station"}
{"do":"frames","n":2}
{"do":"shot","file":"station-tool.png"}
{"do":"key","name":"escape"}
{"do":"frames","n":2}
{"do":"open_window","name":"speed"}
{"do":"frames","n":2}
{"do":"click","x":252,"y":228}
{"do":"frames","n":2}
{"do":"expect","speed":78}
{"do":"click","x":439,"y":228}
{"do":"frames","n":2}
{"do":"expect","speed":80}
{"do":"shot","file":"speed.png"}
{"do":"key","name":"escape"}
{"do":"frames","n":2}
{"do":"expect","window":"vehicle_panel"}
{"do":"wait_days","n":2}
{"do":"expect","day":3}
{"do":"frames","n":2}
{"do":"shot","file":"canvas.png"}
{"do":"shot","file":"window.png","window":true}
EOF
echo "try: playing a short headless game on map $map"
if ! (cd "$shots" && SDL_AUDIO_DRIVER=${SDL_AUDIO_DRIVER:-dummy} "$velkor" --headless --data "$dir/data" \
  --user-dir "$dir/user" --new-game "$map" --game-script try.jsonl --log-file "$shots/velkor.log" \
  >"$shots/console.txt" 2>&1); then
  tail -n 20 "$shots/console.txt" >&2
  echo "try: the headless game failed; its log is $shots/velkor.log" >&2
  exit 1
fi
printf '%s\n' "purchase|Train purchase window" "station-tool|Station tool" "speed|Speed window at full speed" \
  "canvas|The map after two game days at full speed (canvas)" "window|The same in the window" |
  bash "$root/scripts/shots_index.sh" "$shots" "Velkor: a short headless game on map $map"
echo "try: pictures in $shots (index.html shows them):"
ls "$shots"/*.png
