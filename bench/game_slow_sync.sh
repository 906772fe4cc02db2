#!/usr/bin/env bash
# Times the frames of the running game while every sync of the disk takes 0.2 s longer than it
# does: `velkor --headless --bench-frames` under strace, whose fault injection delays the return
# of each fsync and fdatasync by 200 ms (only those calls are traced, through seccomp, so the rest
# of the program runs at its speed). The game is the synthetic edition's MAP07 as in
# game_frames.sh, loaded at speed 80; a frame that waited for a write would take at least one
# sync's delay. Two rows:
# - monthsave80: the monthly autosave on, quick-saved (F5) a few frames before each of four month
#   ends, so that each autosave falls while a quick save and its recording are written (frames
#   unpaced, as fast as they run);
# - paced60: frames paced at 60 a second on the clock (--fps 60), so that the presses fall where a
#   player's would: F5, then F5 again in the frame after "quick save written", while that save's
#   recording is written (twice, the first time with the game's first recording, which claims its
#   folder), then F5 every 1.5 s (90 frames) for 15 s, each falling into a slot or a recording
#   write; the row fails unless at least the four quick saves waited for are written.
# Prints one row each as game_frames.sh does (average / 95th percentile / maximum of each part of
# a frame in ms, and the first frame's total), and the count of saves written.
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

# At 60 frames a second: F5, and F5 again as soon as the quick save is written, into its
# recording's write (twice); then F5 every 90 frames (a tap takes 2 of them) ten times.
{
  echo '{"do":"frames","n":60}'
  for _ in 1 2; do
    echo '{"do":"key","name":"f5"}'
    echo '{"do":"wait_log","text":"quick save written"}'
    echo '{"do":"key","name":"f5"}'
    echo '{"do":"wait_log","text":"quick save written"}'
    echo '{"do":"frames","n":30}'
  done
  for _ in $(seq 10); do
    echo '{"do":"key","name":"f5"}'
    echo '{"do":"frames","n":88}'
  done
} >"$work/paced.jsonl"

# The game is pinned to the core and strace, which sleeps out each delay and wakes for every
# traced call, to the other cores, so that it never takes the game's core from it.
others=$(seq -s, 0 $(($(nproc) - 1)) | tr , '\n' | grep -vx "$core" | paste -sd, -)

# play NAME SCRIPT [velkor options...]: one row's run from a copy of the saved game, its bench
# lines in $work/NAME.out and its log in $work/NAME.err.
play() {
  local name=$1 script=$2
  shift 2
  rm -rf "$work/user"
  cp -r "$base" "$work/user"
  taskset -c "${others:-$core}" strace -f --seccomp-bpf -o /dev/null -e trace=fsync,fdatasync -e inject=fsync,fdatasync:delay_exit="$delay" \
    taskset -c "$core" "$velkor" --headless --data "$data" --user-dir "$work/user" --no-intro --skip-registration \
    --log-level warn,app=info --bench-frames 30000 --window 1280x800 --load 1 --speed 80 --game-script "$script" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" || {
    cat "$work/$name.err" >&2
    exit 1
  }
}

play monthsave80 "$work/months.jsonl"
saves=$(grep -c "quick save written" "$work/monthsave80.err" || true)
autosaves=$(grep -c "autosave .* into AUTO" "$work/monthsave80.err" || true)
[ "$saves" = 4 ] && [ "$autosaves" = 4 ] || {
  echo "slow syncs: $saves quick saves and $autosaves autosaves written, 4 of each expected" >&2
  exit 1
}
play paced60 "$work/paced.jsonl" --fps 60
paced_saves=$(grep -c "quick save written" "$work/paced60.err" || true)
[ "$paced_saves" -ge 4 ] || {
  echo "slow syncs, paced: $paced_saves quick saves written, at least 4 expected" >&2
  exit 1
}

echo "game frames with every sync delayed by $((delay / 1000)) ms: $(nproc) cores, pinned to core $core, $(uptime | sed 's/.*load average/load average/')"
echo "$(basename "$velkor") on $data (MAP07); each cell: average / 95th percentile / maximum in ms"
printf '%-30s %-20s %-20s %-20s %-20s %-20s %-20s %s\n' "row" "sim" "map" "ui" "convert" "present" "total" "first"
for name in monthsave80 paced60; do
  row=$(printf '%-30s' "Modern 1280x800 $name")
  for part in sim map ui convert present total; do
    cell=$(awk -v p="$part" '$1 == p { printf "%.2f / %.2f / %.2f", $2, $3, $4 }' "$work/$name.out")
    row+=$(printf ' %-20s' "$cell")
  done
  row+=" $(awk '$1 == "first" { printf "%.2f", $2 }' "$work/$name.out")"
  echo "$row"
done
echo "written: monthsave80 $saves quick saves, $autosaves autosaves; paced60 $paced_saves quick saves (14 presses)"
