#!/usr/bin/env bash
# Times game years played by the game program at its top speed: `velkor --headless` on the
# synthetic edition's map MAP07 (the fixture game of bench_game, as a map folder) with a game
# script that closes the opening newspaper (Enter), sets speed 80, presses the fast-forward button
# and raises its multiplier to the top (x5), then plays blocks of 60 frames, each followed by
# Enter, which answers a newspaper or message that opened meanwhile (a day wait would fail at the
# first one, as it holds the game date still). The run times its frames (--bench-frames), which
# also switches vsync off: the frames follow each other without the 60 Hz wait, while each frame
# still advances the game by one frame's worth of ticks. Beside it, in the same run and on the
# same core, `bench_game`'s BM_DriverYear: the same game's year of 2,733,120 ticks through the
# simulation driver alone. The time of a game year is the run's wall time less that of a run that
# only starts the game, scaled by the ticks the run played; the goal is at most 1.5 times the
# driver's year.
#   bench/game_year.sh [data folder] [years (1)]
# VELKOR_BENCH_CORE picks the core (default: the last one); VELKOR=<program> times another build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
years=${2:-1}
core=${VELKOR_BENCH_CORE:-$(($(nproc) - 1))}
syn=$root/build-synthetic
# shellcheck source=bench/game_data.sh
source "$root/bench/game_data.sh"
data=$(game_bench_data "${1:-}")
velkor=${VELKOR:-$syn/bin/velkor}
bench_game=${BENCH_GAME:-$root/build/bench/bench_game}
if [ ! -x "$bench_game" ]; then bash "$root/scripts/build.sh" -- --target bench_game >&2; fi
# shellcheck source=bench/game_script.sh
source "$root/bench/game_script.sh"

work=$(mktemp -d /tmp/velkor-game-year.XXXXXX)
trap 'rm -rf "$work"' EXIT

fast_forward_start >"$work/start.jsonl"
{
  fast_forward_start
  fast_forward_years "$years"
} >"$work/year.jsonl"

# One run of a script; prints its wall time in seconds and the ticks it played.
run() {
  local script=$1 user=$work/user-$RANDOM
  mkdir -p "$user"
  echo '{"messages": false}' >"$user/velkor.json"
  local t0 t1
  t0=$(date +%s.%N)
  taskset -c "$core" "$velkor" --headless --data "$data" --user-dir "$user" --no-intro --skip-registration \
    --log-level info --new-game 7 --game-script "$script" --bench-frames 1000000000 >"$work/out" 2>"$work/err" || {
    tail -n 20 "$work/err" >&2
    return 1
  }
  t1=$(date +%s.%N)
  local ticks
  ticks=$(grep -o "end: .*" "$work/err" | tail -n 1 | sed -E 's/.* ([0-9]+) ticks.*/\1/')
  python3 -c "print(f'{$t1 - $t0:.3f} $ticks')"
}

echo "game year: $(nproc) cores, pinned to core $core, $(uptime | sed 's/.*load average/load average/')"
read -r start start_ticks < <(run "$work/start.jsonl")
read -r year year_ticks < <(run "$work/year.jsonl")
grep -o "end: .*" "$work/err" | tail -n 1
head -n 1 "$work/out"
driver=$(taskset -c "$core" "$bench_game" --benchmark_filter='BM_DriverYear(/|$)' --benchmark_format=json 2>/dev/null |
  python3 -c "import json, sys; b = json.load(sys.stdin)['benchmarks'][0]; print(f\"{b['real_time'] / 1000:.3f}\" if b['time_unit'] == 'ms' else b['real_time'])")
python3 - "$start" "$start_ticks" "$year" "$year_ticks" "$driver" <<'PY'
import sys
start, start_ticks, year, year_ticks, driver = float(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
ticks = year_ticks - start_ticks
played = (year - start) * 2733120 / ticks
print(f"start-up run {start:.2f} s, run of {ticks} ticks ({ticks / 2733120:.2f} game years) {year:.2f} s: {played:.2f} s a game year")
print(f"bench_game BM_DriverYear {driver:.2f} s a year; ratio {played / driver:.2f} (goal at most 1.5)")
PY
echo "after the runs: $(uptime | sed 's/.*load average/load average/')"
