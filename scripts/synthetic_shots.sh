#!/usr/bin/env bash
# Pictures for people: runs the game of the synthetic build headless on the synthetic edition
# and writes shots of its screens and windows, with an index.html that shows them side by side
# with their names. A shot that fails is listed in the index with its log and fails the run.
#   scripts/synthetic_shots.sh <bin folder> <synthetic CD folder> <output folder>
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$1
cd_folder=$2
out=$3
velkor="$bin/velkor"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log "$out/index.html"

export SDL_AUDIO_DRIVER=dummy
common=(--headless --no-intro --skip-registration --no-videos)
"$velkor" --user-dir "$work/user" --data "$work/data" --import "$cd_folder" --no-audio >"$work/import.json" 2>"$work/import.log"

# The bank and the stock exchange keep office hours, closed when a game starts; the rule "Bank
# always open" (played in the Modern presentation) opens them for their shots.
printf '{"rules": {"tweak.bank_always_open": true}}\n' >"$work/user/velkor.json"

names=()
# shot <name> <title> <velkor arguments...>: runs in the background, four at a time; the result is
# a status file beside the log.
shot() {
  local name=$1 title=$2
  shift 2
  names+=("$name|$title")
  while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n || true; done
  (
    # A user folder of its own for each run (a copy of the settings): a game locks its user folder.
    mkdir -p "$work/users/$name"
    cp "$work/user/velkor.json" "$work/users/$name/"
    if "$velkor" "${common[@]}" --user-dir "$work/users/$name" --data "$work/data" "$@" >"$work/$name.log" 2>&1 &&
      [ -s "$out/$name.png" ]; then
      echo ok >"$work/$name.status"
    else
      cp "$work/$name.log" "$out/$name.log"
    fi
  ) &
}
# script_shot <name> <title> <window: true/false> <velkor arguments...> -- <game script steps...>
script_shot() {
  local name=$1 title=$2 window=$3
  shift 3
  local args=()
  while [ "$1" != -- ]; do args+=("$1"); shift; done
  shift
  printf '%s\n' "$@" '{"do":"frames","n":3}' "{\"do\":\"shot\",\"file\":\"$out/$name.png\",\"window\":$window}" \
    >"$work/$name.jsonl"
  shot "$name" "$title" "${args[@]}" --game-script "$work/$name.jsonl"
}

# The start of the first game shows the greeting and the first news page, each over the middle
# 640x480 of the canvas in both presentations: a click inside closes each once it has stood for a
# quarter second (20 frames; neither takes a click before).
dismiss=()
for _ in 1 2; do dismiss+=('{"do":"frames","n":20}' '{"do":"click","x":400,"y":300}'); done
dismiss+=('{"do":"frames","n":4}' '{"do":"expect","screen":"map","message_open":false}')
press() { printf '{"do":"press","code":%s}' "$1"; }

shot title "Title screen" --frames 30 --shot "$out/title.png"
shot new_game "New game: the list of maps" --frames 30 --press new_game --shot "$out/new_game.png"
script_shot map_classic "Map screen, Classic 640x480" false --classic --new-game 1 -- "${dismiss[@]}"
script_shot map_modern "Map screen, Modern 1280x800" false --window 1280x800 --new-game 1 -- "${dismiss[@]}"
script_shot town_classic "Map 7 (the fixture town), Classic" false --classic --new-game 7 -- "${dismiss[@]}"
script_shot town_modern "Map 7 (the fixture town), Modern 1280x800" false --window 1280x800 --new-game 7 -- "${dismiss[@]}"
script_shot system_menu "System menu" false --classic --new-game 1 -- "${dismiss[@]}" "$(press 136)"
script_shot bank "Bank (rule: Bank always open)" false --window 1280x800 --new-game 1 -- "${dismiss[@]}" "$(press 142)"
script_shot stock_market "Stock market (rule: Bank always open)" false --window 1280x800 --new-game 1 -- "${dismiss[@]}" \
  "$(press 141)"
script_shot options "Options" false --classic --new-game 1 -- "${dismiss[@]}" "$(press 163)"
script_shot rules "Rules (bug fixes)" false --window 1280x800 --new-game 1 -- "${dismiss[@]}" "$(press 168)"
script_shot message_log "Message log" false --window 1280x800 --new-game 1 -- "${dismiss[@]}" "$(press 501)"
# The station window: the app test's script builds a rail line and a station on map 1 and clicks the
# station's building; its last step fails the run (no picture) when the window did not open.
mapfile -t station_steps < <(grep '^{' "$root/src/app/tests/shell/synthetic/station_click.jsonl")
script_shot station "Station window (a station built on map 1 and clicked), Modern 1280x800" false --window 1280x800 -- \
  "${station_steps[@]}"
script_shot purchase "Train purchase window" false --classic --new-game 1 -- "${dismiss[@]}" \
  '{"do":"open_window","name":"tool_train_purchase"}'
shot editor "Map editor with its docked panels" --window 1280x800 --editor "$work/data/editions/de-cd/files/MAP01" \
  --frames 20 --window-shot "$out/editor.png"

wait
shots=()
failed=()
for s in "${names[@]}"; do
  if [ -f "$work/${s%%|*}.status" ]; then shots+=("$s"); else failed+=("$s"); fi
done
for s in "${failed[@]}"; do echo "synthetic shots: ${s%%|*} failed (log: $out/${s%%|*}.log)" >&2; done

{
  for s in ${shots[@]+"${shots[@]}"}; do echo "$s"; done
  for s in ${failed[@]+"${failed[@]}"}; do echo "!$s"; done
} | bash "$root/scripts/shots_index.sh" "$out" "Velkor on the synthetic edition"
echo "synthetic shots: ${#shots[@]} pictures, ${#failed[@]} missing, in $out/index.html"
# Every screen and window has its picture: a missing one fails the run (its log is beside the index).
[ "${#failed[@]}" -eq 0 ]
