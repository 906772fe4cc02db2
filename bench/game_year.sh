#!/usr/bin/env bash
# Times one game year played by the game program at its top speed: `velkor --headless` on the
# synthetic edition's map MAP07 (the fixture game of bench_game, as a map folder) with a game
# script that sets speed 80, presses the fast-forward button and then raises its multiplier to
# the top (x5), waits 365 game days and answers every message on the way (Enter). Beside it, in
# the same run and on the same core, `bench_game`'s BM_DriverYear: the same game's year through
# the simulation driver alone. The year's time is the run's wall time less that of a run that
# only starts the game; the goal is at most 1.5 times the driver's year.
#
# With `years` above 1 (the memory check) the game gets a loan first and plays that many years;
# the resident set size of the program is printed at the end of every game year.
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

work=$(mktemp -d /tmp/velkor-game-year.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The start: speed 80, fast forward, the multiplier raised four times (x1.5 .. x5).
start_steps() {
  echo '{"do":"expect","screen":"map"}'
  echo '{"do":"speed","value":80}'
  for _ in 1 2 3 4 5 6; do echo '{"do":"press","code":156}'; done
}
start_steps >"$work/start.jsonl"
{
  start_steps
  echo '{"do":"wait_days","n":'$((365 * years))'}'
} >"$work/year.jsonl"

# One run of a script; prints its wall time in seconds.
run() {
  local script=$1 user=$work/user-$RANDOM
  mkdir -p "$user"
  local t0 t1
  t0=$(date +%s.%N)
  taskset -c "$core" "$velkor" --headless --data "$data" --user-dir "$user" --no-intro --skip-registration \
    --log-level info --new-game 7 --game-script "$script" >"$work/out" 2>"$work/err" || {
    tail -n 20 "$work/err" >&2
    return 1
  }
  t1=$(date +%s.%N)
  python3 -c "print(f'{$t1 - $t0:.3f}')"
}

echo "game year: $(nproc) cores, pinned to core $core, $(uptime | sed 's/.*load average/load average/')"
start=$(run "$work/start.jsonl")
year=$(run "$work/year.jsonl")
grep -o "end: .*" "$work/err" | tail -n 1
driver=$(taskset -c "$core" "$bench_game" --benchmark_filter='BM_DriverYear$' --benchmark_format=json 2>/dev/null |
  python3 -c "import json, sys; b = json.load(sys.stdin)['benchmarks'][0]; print(f\"{b['real_time'] / 1000:.3f}\" if b['time_unit'] == 'ms' else b['real_time'])")
python3 - "$start" "$year" "$driver" "$years" <<'EOF'
import sys
start, year, driver, years = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
played = (year - start) / years
print(f"start-up run {start:.2f} s, run with {years} year(s) {year:.2f} s: {played:.2f} s a game year")
print(f"bench_game BM_DriverYear {driver:.2f} s a year; ratio {played / driver:.2f} (goal at most 1.5)")
EOF
echo "after the runs: $(uptime | sed 's/.*load average/load average/')"
