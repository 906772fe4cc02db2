#!/usr/bin/env bash
# Times the frames of the running game while every sync of the disk takes 0.2 s longer than it
# does: `velkor --headless --bench-frames` under strace, whose fault injection delays the return
# of each fsync and fdatasync by 200 ms (only those calls are traced, through seccomp, so the rest
# of the program runs at its speed). The game is the synthetic edition's MAP07 as in
# game_frames.sh, loaded with the monthly autosave on at speed 80 and quick-saved (F5) a few
# frames before each of four month ends, so that each autosave falls while a quick save and its
# recording are written; a frame that waited for a write would take at least one sync's delay.
# Prints one row as game_frames.sh does (average / 95th percentile / maximum of each part of a
# frame in ms, and the first frame's total), and the count of saves written.
#   bench/game_slow_sync.sh [data folder] [delay in microseconds (200000)]
# VELKOR_BENCH_CORE picks the core (default: the last one); VELKOR=<program> times another build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
delay=${2:-200000}
core=${VELKOR_BENCH_CORE:-$(($(nproc) - 1))}
syn=$root/build-synthetic
command -v strace >/dev/null || {
  echo "game_slow_sync.sh: strace is missing (scripts/bootstrap.sh installs it)" >&2
  exit 1
}
# shellcheck source=bench/game_data.sh
source "$root/bench/game_data.sh"
data=$(game_bench_data "${1:-}")
velkor=${VELKOR:-$syn/bin/velkor}

work=$(mktemp -d /tmp/velkor-slow-sync.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The saved game of game_frames.sh: a new game on MAP07 with its newspaper closed, in slot 1, with
# messages off and the monthly autosave on.
base=$work/base
game_bench_base "$base" '{"messages": false, "autosave": "monthly"}'

# The loaded game resumes on 1 April at 01:00; at speed 80 a game day takes about 99 frames: F5
# 95 frames into the last day of April, May, June and July, then into the next month.
{
  echo '{"do":"speed","value":80}'
  for days in 29 30 29 30; do
    echo "{\"do\":\"wait_days\",\"n\":$days}"
    echo '{"do":"frames","n":95}'
    echo '{"do":"key","name":"f5"}'
    echo '{"do":"wait_days","n":1}'
    echo '{"do":"frames","n":5}'
  done
} >"$work/months.jsonl"

user=$work/user
cp -r "$base" "$user"
# The game is pinned to the core and strace, which sleeps out each delay and wakes for every
# traced call, to the other cores, so that it never takes the game's core from it.
others=$(seq -s, 0 $(($(nproc) - 1)) | tr , '\n' | grep -vx "$core" | paste -sd, -)
taskset -c "${others:-$core}" strace -f --seccomp-bpf -o /dev/null -e trace=fsync,fdatasync -e inject=fsync,fdatasync:delay_exit="$delay" \
  taskset -c "$core" "$velkor" --headless --data "$data" --user-dir "$user" --no-intro --skip-registration --log-level warn,app=info \
  --bench-frames 30000 --window 1280x800 --load 1 --speed 80 --game-script "$work/months.jsonl" \
  >"$work/out" 2>"$work/err" || {
  cat "$work/err" >&2
  exit 1
}
saves=$(grep -c "quick save written" "$work/err" || true)
autosaves=$(grep -c "autosave .* into AUTO" "$work/err" || true)
[ "$saves" = 4 ] && [ "$autosaves" = 4 ] || {
  echo "slow syncs: $saves quick saves and $autosaves autosaves written, 4 of each expected" >&2
  exit 1
}

echo "game frames with every sync delayed by $((delay / 1000)) ms: $(nproc) cores, pinned to core $core, $(uptime | sed 's/.*load average/load average/')"
echo "$(basename "$velkor") on $data (MAP07); each cell: average / 95th percentile / maximum in ms"
printf '%-30s %-20s %-20s %-20s %-20s %-20s %-20s %s\n' "row" "sim" "map" "ui" "convert" "present" "total" "first"
row=$(printf '%-30s' "Modern 1280x800 monthsave80")
for part in sim map ui convert present total; do
  cell=$(awk -v p="$part" '$1 == p { printf "%.2f / %.2f / %.2f", $2, $3, $4 }' "$work/out")
  row+=$(printf ' %-20s' "$cell")
done
row+=" $(awk '$1 == "first" { printf "%.2f", $2 }' "$work/out")"
echo "$row"
echo "written: $saves quick saves, $autosaves autosaves"
