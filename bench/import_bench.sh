#!/usr/bin/env bash
# Times `velkor-cli import` of a synthetic CD image (xorriso, no audio tracks) against `cp` of the
# same image on the same file system, and against `cp` followed by `sync` of the copy (the import
# flushes every file it commits). Runs alternate; medians are printed with their ratios, and the
# importer's own times of its passes (identification, copy, check after writing), read from its
# log lines. Warm caches throughout; with VELKOR_BENCH_COLD=1 and root rights a round with the
# page cache dropped follows (it slows everything else on the machine for a while).
#   bench/import_bench.sh [size in MiB (600)] [rounds (5)]
# VELKOR_CLI names the program (build/bin/velkor-cli); VELKOR_CLI_BEFORE may name an older build,
# whose import then runs in every round too ("before"), for a comparison under the same load.
# Each import's processor seconds (user + system, all threads) are printed beside its wall time.
# The fixture lives below ${TMPDIR:-/tmp} and is removed at the end.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${VELKOR_CLI:-$root/build/bin/velkor-cli}
size_mib=${1:-600}
rounds=${2:-5}
for tool in xorriso python3; do
  command -v "$tool" >/dev/null || { echo "import_bench: $tool is missing" >&2; exit 2; }
done
[ -x "$cli" ] || { echo "import_bench: $cli is not built (scripts/build.sh)" >&2; exit 2; }
before=${VELKOR_CLI_BEFORE:-}
[ -z "$before" ] || [ -x "$before" ] || { echo "import_bench: $before is not a program" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/velkor-import-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The CD: the program file and a few small files below HD/, and the bulk as files of 40 MiB
# (and one for the rest) at the top, as media of the edition.
mkdir -p "$work/tree/HD/MAP01"
head -c 300000 /dev/urandom >"$work/tree/HD/_.EXE"
head -c 4000 /dev/urandom >"$work/tree/HD/T6.FMT"
head -c 64 /dev/urandom >"$work/tree/HD/DIP.DAT"
for f in MA MB MH MR AV; do head -c 20000 /dev/urandom >"$work/tree/HD/MAP01/$f.DAT"; done
left=$size_mib
n=0
while [ "$left" -gt 0 ]; do
  n=$((n + 1))
  chunk=$((left < 40 ? left : 40))
  head -c $((chunk * 1048576)) /dev/urandom >"$work/tree/$(printf 'MEDIA%02d.DAT' "$n")"
  left=$((left - chunk))
done
xorriso -as mkisofs -quiet -V BENCH -o "$work/disc.iso" "$work/tree" 2>/dev/null
rm -rf "$work/tree"
mkdir "$work/editions"
"$cli" make-manifest "$work/disc.iso" de-cd --name Bench --language de --medium cd --install-prefix HD/ \
  --out "$work/editions/de-cd.tsv" 2>/dev/null

declare -A wall
# run <label> <command...>: the earlier copies are removed (and flushed) first, untimed; the
# command's wall time in milliseconds is appended to the label's list.
run() {
  local label=$1; shift
  local t0 t1
  rm -rf "$work/cp" "$work/data"
  sync -f "$work/disc.iso"
  t0=$(date +%s%N)
  "$@"
  t1=$(date +%s%N)
  wall[$label]+="$(((t1 - t0) / 1000000)) "
}
do_cp() { mkdir "$work/cp" && cp "$work/disc.iso" "$work/cp/disc.iso"; }
do_cp_sync() { do_cp && sync -f "$work/cp/disc.iso"; }
passes="$work/passes.txt"
declare -A cpu
# import_with <label> <program>: one import; its processor seconds go to the label's list.
import_with() {
  local TIMEFORMAT='%3U %3S' t
  t=$( { time "$2" --log-level content=info import --editions "$work/editions" --source "$work/disc.iso" \
    --target "$work/data" --silent >"$work/result.json" 2>"$work/log.txt"; } 2>&1)
  cpu[$1]+="$(echo "$t" | awk '{printf "%.2f", $1 + $2}') "
  grep -o 'import passes: .*' "$work/log.txt" | sed "s/^/$1: /" >>"$passes" || true
}
do_import() { import_with import "$cli"; }
do_before() { import_with before "$before"; }

echo "import_bench: $(du -m "$work/disc.iso" | cut -f1) MB image, $rounds rounds, $(nproc) cores, $(uname -r)," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$work/data"
do_import  # warm-up, and a check that the import works
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); sys.exit(d["status"]!="ok")' "$work/result.json" ||
  { echo "import_bench: the import failed" >&2; cat "$work/result.json" >&2; exit 1; }
: >"$passes"
cpu=()
labels="cp cp+sync import"
[ -z "$before" ] || labels="$labels before"
for _ in $(seq "$rounds"); do
  run cp do_cp
  run cp+sync do_cp_sync
  run import do_import
  [ -z "$before" ] || run before do_before
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
imp=$(echo "${wall[import]}" | median)
for label in $labels; do
  m=$(echo "${wall[$label]}" | median)
  printf '  %-8s median %6d ms  (%s)  import/%s = %s\n' "$label" "$m" "${wall[$label]}" "$label" \
    "$(python3 -c "print(round($imp / max($m, 1), 2))")"
done
for label in import before; do
  [ -n "${cpu[$label]:-}" ] || continue
  printf '  %-8s processor seconds per run: %s\n' "$label" "${cpu[$label]}"
done
echo "  load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "  passes of the import (each round):"
sed 's/^/    /' "$passes"

if [ "${VELKOR_BENCH_COLD:-0}" = 1 ] && [ -w /proc/sys/vm/drop_caches ]; then
  echo "cold caches:"
  for label in cp import; do
    sync; echo 3 >/proc/sys/vm/drop_caches
    wall[$label-cold]=""
    case $label in cp) run cp-cold do_cp ;; import) : >"$passes"; run import-cold do_import ;; esac
  done
  printf '  cp %s ms, import %s ms\n' "${wall[cp-cold]}" "${wall[import-cold]}"
  sed 's/^/    /' "$passes"
else
  echo "cold caches: not measured (VELKOR_BENCH_COLD=1 and root rights)"
fi
