#!/usr/bin/env bash
# Counts the syncs (fsync, fdatasync) and renames (rename, renameat, renameat2) of one write of
# each kind the save writer makes, each in a process of its own under strace: a save slot, a
# recording's first write into its claimed folder, a later recording written whole again and a
# later one whose START is in place (REPLAY.JSON alone).
#   bench/save_syncs.sh [program (build/bench/bench_save_syncs)]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${1:-$root/build/bench/bench_save_syncs}
command -v strace >/dev/null || {
  echo "save_syncs.sh: strace is missing (scripts/bootstrap.sh installs it)" >&2
  exit 1
}
work=$(mktemp -d /tmp/velkor-save-syncs.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The calls of one kind in strace's summary table (0 when there were none).
calls() { awk -v names="$2" 'BEGIN { n = split(names, k, ",") } { for (i = 1; i <= n; ++i) if ($NF == k[i]) s += $4 } END { print s + 0 }' "$1"; }

printf '%-10s %7s %7s\n' "write" "syncs" "renames"
for phase in slot first rewrite later; do
  strace -f -c -o "$work/$phase.txt" -e trace=fsync,fdatasync,rename,renameat,renameat2 "$program" "$work" "$phase"
  printf '%-10s %7s %7s\n' "$phase" "$(calls "$work/$phase.txt" fsync,fdatasync)" \
    "$(calls "$work/$phase.txt" rename,renameat,renameat2)"
done
