#!/usr/bin/env bash
# Memory of a long game on fast forward: `velkor --headless` plays the synthetic edition's map
# MAP07 (the fixture game with its lines of trains and buses) for ten game years at speed 80 with
# fast forward at x5, answering every newspaper and message (the steps of game_year.sh). Left
# alone, the company is taken over in its third year (outside investors come to hold more than
# half of its shares); so the script goes to the stock exchange several times a game day and buys
# the shares of its own company offered that week (fast_forward_years_holding in game_script.sh),
# until the company holds half of them itself. The player's settings save the game every quarter;
# the log line of each game year's first autosave (July 1 in the first year, January 1 after) is
# the mark at which the program's resident set size (VmRSS of /proc/<pid>/status) is read. Prints
# one row per game year and whether the last year's figure lies within 10 % of the first one's.
# The script ends with a check that the game still runs on the map screen.
#   bench/game_memory.sh [data folder] [years (10)]
# VELKOR_BENCH_CORE picks the core (default: the last one); VELKOR=<program> measures another build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
years=${2:-10}
core=${VELKOR_BENCH_CORE:-$(($(nproc) - 1))}
syn=$root/build-synthetic
# shellcheck source=bench/game_data.sh
source "$root/bench/game_data.sh"
data=$(game_bench_data "${1:-}")
velkor=${VELKOR:-$syn/bin/velkor}
# shellcheck source=bench/game_script.sh
source "$root/bench/game_script.sh"

work=$(mktemp -d /tmp/velkor-game-memory.XXXXXX)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT

{
  fast_forward_start
  fast_forward_years_holding "$years"
  echo '{"do":"expect","screen":"map"}'
} >"$work/years.jsonl"
mkdir -p "$work/user"
echo '{"messages": false, "autosave": "quarterly"}' >"$work/user/velkor.json"

echo "game memory: $years game years, $(nproc) cores, pinned to core $core, $(uptime | sed 's/.*load average/load average/')"
taskset -c "$core" "$velkor" --headless --data "$data" --user-dir "$work/user" --no-intro --skip-registration \
  --log-level info --new-game 7 --game-script "$work/years.jsonl" --bench-frames 1000000000 \
  >"$work/out" 2>"$work/err" &
pid=$!

rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true; }

# Reads the resident set size whenever the first autosave of a new game year up to `years` shows
# in the log; the game plays on to the end of its script.
seen=
first=$(rss)
printf '%-10s %-12s\n' "game year" "RSS (KiB)"
printf '%-10s %-12s\n' "start" "$first"
: >"$work/rows"
while kill -0 "$pid" 2>/dev/null; do
  year=$(grep -o 'autosave [0-9]*-[0-9]*-' "$work/err" | tail -n 1 | sed -E 's/autosave 0*([0-9]+)-.*/\1/' || true)
  if [ -n "$year" ] && [ "$year" != "$seen" ] && [ "$year" -le "$years" ]; then
    seen=$year
    now=$(rss)
    [ -n "$now" ] || break
    printf '%-10s %-12s\n' "$year" "$now" | tee -a "$work/rows"
  fi
  sleep 0.2
done
status=0
wait "$pid" || status=$?
pid=
grep -o "end: .*" "$work/err" | tail -n 1 || true
if [ "$status" != 0 ]; then
  grep -E "game (lost|won|ended)" "$work/err" >&2 || true
  tail -n 5 "$work/err" >&2
  echo "the game program ended with $status" >&2
  exit 1
fi
python3 - "$work/rows" <<'PY'
import sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
if len(rows) < 2:
    sys.exit("fewer than two game years were measured")
first, last = int(rows[0][1]), int(rows[-1][1])
change = (last - first) / first * 100
verdict = "within" if abs(change) <= 10 else "NOT within"
print(f"year {rows[0][0]} {first} KiB, year {rows[-1][0]} {last} KiB: {change:+.1f} %, {verdict} 10 %")
PY
echo "after the run: $(uptime | sed 's/.*load average/load average/')"
