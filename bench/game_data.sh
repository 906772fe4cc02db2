# The data folder and saved game of the game benchmarks (sourced by game_frames.sh, game_year.sh
# and game_slow_sync.sh).
# game_bench_data [folder]: prints the folder to use. Without one, the synthetic CD edition is
# imported into build-synthetic/bench-data (again whenever the edition is newer); the game program of build-synthetic/ is brought
# up to date first (set up as scripts/test.sh does) unless VELKOR names another program.
game_bench_data() {
  local given=$1
  if [ -z "${VELKOR:-}" ]; then
    if [ ! -d "$syn/manifests" ]; then
      bash "$root/scripts/build.sh" -- --target velkor-synthetic-edition >&2
      "$root/build/bin/velkor-synthetic-edition" "$root/data/editions" "$syn/edition" "$syn/manifests" >/dev/null
    fi
    # Brings the program up to date (nothing to do when it is).
    bash "$root/scripts/build.sh" --synthetic -- --target velkor >&2
  fi
  if [ -n "$given" ]; then
    echo "$given"
    return
  fi
  local data=$syn/bench-data iso
  iso=$(find "$syn/edition" -maxdepth 2 -name '*.iso' 2>/dev/null | head -n 1)
  if [ -z "$iso" ]; then
    "$root/build/bin/velkor-synthetic-edition" "$root/data/editions" "$syn/edition" "$syn/manifests" >/dev/null
    iso=$(find "$syn/edition" -maxdepth 2 -name '*.iso' | head -n 1)
  fi
  # Imported again when the edition was written anew since (its program file then differs).
  if [ ! -e "$data/imported" ] || [ "$iso" -nt "$data/imported" ]; then
    rm -rf "$data"
    "$syn/bin/velkor" --import "$iso" --data "$data" --no-audio --headless >/dev/null
    touch "$data/imported"
  fi
  echo "$data"
}

# game_bench_base <folder> <settings json>: a user folder holding, in slot 1, a new game on MAP07
# whose newspaper a click closed once it had stood for a quarter second (the newspaper takes no
# click before, and holds the game still until then), made by
# $velkor on $data with the given velkor.json; rows start from copies of it (--load 1).
game_bench_base() {
  local base=$1 settings=$2
  mkdir -p "$base"
  echo "$settings" >"$base/velkor.json"
  {
    echo '{"do":"frames","n":20}'
    echo '{"do":"click","x":400,"y":300}'
    echo '{"do":"frames","n":4}'
  } >"$base.open.jsonl"
  "$velkor" --headless --data "$data" --user-dir "$base" --no-intro --skip-registration --log-level warn \
    --new-game 7 --window 1280x800 --game-script "$base.open.jsonl" --save-slot 1 >"$base.out" 2>"$base.err" || {
    cat "$base.err" >&2
    exit 1
  }
}
