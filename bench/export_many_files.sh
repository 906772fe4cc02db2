#!/usr/bin/env bash
# Times `velkor-cli map export <map> --as map --out <target> --force` over a target that holds an
# earlier export of the map and many small files of the player's at its top, against the same
# export over a target that holds only the earlier export, and against one
# `find <target> -maxdepth 1 -printf '%s\n'` over the crowded target (a listing that asks every
# entry's size), in one run:
#   (a) export over the earlier export and the player's files
#   (b) export over the earlier export alone
#   (c) find over the crowded target
#   (d) export over an earlier export in a folder beside half as many entries (files and
#       folders of the player's in the target's parent, which the export never needs to look at)
# and prints each case's median wall time, (a) - (b) (what the player's files cost the export)
# and (a) - (b) over (c), and (d) over (b). The goals: (a) - (b) is at most 3 times (c), and (d)
# is about (b).
# With strace installed it then runs case (a) once more under
# `strace -f -c -e trace=getdents64,newfstatat,statx,openat` and prints the summary, and the
# listings (getdents64 runs to the end) and per-entry stats of the target in that export.
#   bench/export_many_files.sh [rounds (5)] [files (100000)]
# VELKOR_CLI=<velkor-cli> times another build (default build/bin/velkor-cli). Uses hyperfine when
# it is installed, else alternated rounds (a, b, c, a, b, c ...) timed with `date +%s%N`, one
# warm-up round first. Everything runs from the page cache: the fixtures are made just before.
# The fixtures live below ${TMPDIR:-/tmp} and are removed at the end.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${VELKOR_CLI:-$root/build/bin/velkor-cli}
rounds=${1:-5}
files=${2:-100000}
[ -x "$cli" ] || { echo "export_many_files: $cli is not built (scripts/build.sh -- --target velkor-cli)" >&2; exit 2; }
command -v python3 >/dev/null || { echo "export_many_files: python3 is missing" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/velkor-export-many.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The map: a new blank map, and an earlier export of it in each target.
: >empty.jsonl
"$cli" map edit --blank --profile 3 --name BENCH --script empty.jsonl --out map >/dev/null 2>&1
mkdir beside
for target in crowded plain beside/target; do
  "$cli" map export map --as map --out "$target" >/dev/null 2>&1
done
python3 - crowded "$files" beside <<'PY'
import os, sys
folder, n, beside = sys.argv[1], int(sys.argv[2]), sys.argv[3]
for i in range(n):
    with open(os.path.join(folder, "note%06d.txt" % i), "wb") as f:
        f.write(b"x")
for i in range(n // 2):
    if i % 10 == 0:
        os.mkdir(os.path.join(beside, "folder%06d" % i))
    else:
        with open(os.path.join(beside, "entry%06d.txt" % i), "wb") as f:
            f.write(b"x")
PY
entries() { find "$1" -mindepth 1 -maxdepth 1 -printf . | wc -c; }
before=$(entries crowded)

export_a=("$cli" map export map --as map --out crowded --force)
export_b=("$cli" map export map --as map --out plain --force)
find_c=(find crowded -maxdepth 1 -printf '%s\n')
export_d=("$cli" map export map --as map --out beside/target --force)
check() { "$@" >/dev/null 2>"$work/check.err" || { echo "export_many_files: $* failed:" >&2; cat "$work/check.err" >&2; exit 1; }; }
check "${export_a[@]}"
check "${export_b[@]}"
check "${export_d[@]}"

echo "export_many_files: $files files, $rounds rounds, $(nproc) cores, $(df -T . | awk 'NR == 2 {print $2}')," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"

declare -A t
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
if command -v hyperfine >/dev/null; then
  echo "timing with $(hyperfine --version)"
  q() { printf '%q ' "$@"; }
  hyperfine -N --warmup 1 --runs "$rounds" --export-json "$work/hf.json" \
    -n a "$(q "${export_a[@]}")" -n b "$(q "${export_b[@]}")" -n c "$(q "${find_c[@]}")" -n d "$(q "${export_d[@]}")" >/dev/null
  while read -r name ms; do t[$name]=$ms; done < <(python3 - "$work/hf.json" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(r["command"], "%.1f" % (r["median"] * 1000))
PY
  )
else
  echo "timing with date +%s%N (hyperfine is not installed)"
  ms() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); awk -v d=$((e - s)) 'BEGIN {printf "%.1f", d / 1e6}'; }
  declare -A runs
  for ((r = 0; r <= rounds; r++)); do  # round 0 warms up and is not counted
    for c in a b c d; do
      case $c in
        a) v=$(ms "${export_a[@]}") ;; b) v=$(ms "${export_b[@]}") ;; c) v=$(ms "${find_c[@]}") ;;
        d) v=$(ms "${export_d[@]}") ;;
      esac
      if ((r > 0)); then runs[$c]+="$v "; fi
    done
  done
  for c in a b c d; do t[$c]=$(echo "${runs[$c]}" | median); echo "  $c: ${runs[$c]}ms"; done
fi
after=$(entries crowded)
[ "$after" = "$before" ] || echo "export_many_files: the crowded target held $before entries, now $after" >&2

extra=$(awk -v a="${t[a]}" -v b="${t[b]}" 'BEGIN {printf "%.1f", a - b}')
ratio=$(awk -v x="$extra" -v c="${t[c]}" 'BEGIN {printf "%.2f", x / c}')
beside_ratio=$(awk -v d="${t[d]}" -v b="${t[b]}" 'BEGIN {printf "%.2f", d / b}')
echo
printf '%-52s %10s\n' "case" "median"
printf '%-52s %7s ms\n' "(a) export over the export and $files files" "${t[a]}" \
  "(b) export over the export alone" "${t[b]}" \
  "(c) find -maxdepth 1 -printf '%s\\n' over (a)'s target" "${t[c]}" \
  "(a) - (b): the player's files" "$extra" \
  "(d) export beside $((files / 2)) entries of the parent" "${t[d]}"
printf '%-52s %10s\n' "((a) - (b)) / (c) (goal: at most 3)" "$ratio" "(d) / (b) (goal: about 1)" "$beside_ratio"

command -v strace >/dev/null || { echo "strace is not installed: no call counts"; exit 0; }
echo
echo "case (a) under strace -f -c -e trace=getdents64,newfstatat,statx,openat:"
strace -f -c -o "$work/summary.txt" -e trace=getdents64,newfstatat,statx,openat "${export_a[@]}" >/dev/null 2>&1
cat "$work/summary.txt"
# The same calls with their folders (-y): the listings of the target that ran to the end (a
# getdents64 that returned 0) and the stats of its entries by name through a handle of it.
strace -f -y -o "$work/calls.txt" -e trace=getdents64,newfstatat,statx "${export_a[@]}" >/dev/null 2>&1
awk -v dir="$work/crowded" '
  index($0, "<" dir ">") && /getdents64\(/ { g++; if ($NF == "0") l++ }
  index($0, "<" dir ">, \"") && /(newfstatat|statx)\(/ && !/AT_EMPTY_PATH/ { s++ }
  END { printf "target: %d getdents64 calls, %d full listings, %d stats of its entries by name\n", g, l, s }' "$work/calls.txt"
