#!/usr/bin/env bash
# Times `velkor-cli import` of a CD image with audio (a CUE sheet over a data track and ten
# audio tracks) against the parallel reference of the same work with the usual tools: `cp` of
# the data track, `flac -8` of the ten tracks as many at a time as the machine has cores
# (`xargs -P`), then `sync`. Runs alternate in every round; medians and their ratio are printed,
# with the importer's own log line of its passes and each import's peak memory.
#   bench/import_audio_bench.sh [data MiB (252)] [seconds per track (204)] [rounds (3)]
# The full size is the CD the figures were first taken on (252 MB of data, ten tracks of
# 3 min 24 s); smaller sizes keep its shape. The audio is two tones with a little noise from sox
# (it compresses about as music does, not as silence). VELKOR_CLI names the program
# (build/bin/velkor-cli), VELKOR_CLI_BEFORE an older build to time in the same rounds.
# The fixture lives below ${TMPDIR:-/tmp} and is removed at the end.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${VELKOR_CLI:-$root/build/bin/velkor-cli}
before=${VELKOR_CLI_BEFORE:-}
data_mib=${1:-252}
seconds=${2:-204}
rounds=${3:-3}
for tool in xorriso sox flac python3; do
  command -v "$tool" >/dev/null || { echo "import_audio_bench: $tool is missing" >&2; exit 2; }
done
[ -x "$cli" ] || { echo "import_audio_bench: $cli is not built (scripts/build.sh)" >&2; exit 2; }
[ -z "$before" ] || [ -x "$before" ] || { echo "import_audio_bench: $before is not a program" >&2; exit 2; }
cores=$(nproc)

work=$(mktemp -d "${TMPDIR:-/tmp}/velkor-import-audio-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The data track: the program file and a few small files below HD/, the bulk as 40 MiB files.
mkdir -p "$work/tree/HD/MAP01"
head -c 300000 /dev/urandom >"$work/tree/HD/_.EXE"
head -c 4000 /dev/urandom >"$work/tree/HD/T6.FMT"
for f in MA MB MH MR AV; do head -c 20000 /dev/urandom >"$work/tree/HD/MAP01/$f.DAT"; done
left=$data_mib
n=0
while [ "$left" -gt 0 ]; do
  n=$((n + 1))
  chunk=$((left < 40 ? left : 40))
  head -c $((chunk * 1048576)) /dev/urandom >"$work/tree/$(printf 'MEDIA%02d.DAT' "$n")"
  left=$((left - chunk))
done
xorriso -as mkisofs -quiet -V BENCH -o "$work/data.iso" "$work/tree" 2>/dev/null
rm -rf "$work/tree"
# Ten audio tracks of raw CD audio (whole sectors: 75 a second), each a file of its own.
{
  echo 'FILE "data.iso" BINARY'
  echo '  TRACK 01 MODE1/2048'
  echo '    INDEX 01 00:00:00'
} >"$work/disc.cue"
for i in $(seq 2 11); do
  name=$(printf 'track%02d.bin' "$i")
  sox -q -n -r 44100 -b 16 -c 2 -e signed-integer -L -t raw "$work/$name" \
    synth "$seconds" sine $((200 + 10 * i)) sine $((330 + 7 * i)) synth whitenoise amod 0.02 0.98 vol 0.4
  printf 'FILE "%s" BINARY\n  TRACK %02d AUDIO\n    INDEX 01 00:00:00\n' "$name" "$i" >>"$work/disc.cue"
done
mkdir "$work/editions"
"$cli" make-manifest "$work/disc.cue" de-cd --name Bench --language de --medium cd --install-prefix HD/ \
  --out "$work/editions/de-cd.tsv" 2>/dev/null
audio_mb=$(du -cm "$work"/track*.bin | tail -1 | cut -f1)

declare -A wall cpu peak
run() {
  local label=$1; shift
  local t0 t1
  rm -rf "$work/ref" "$work/data"
  sync -f "$work/data.iso"
  t0=$(date +%s%N)
  "$@"
  t1=$(date +%s%N)
  wall[$label]+="$(((t1 - t0) / 1000000)) "
}
do_reference() {
  mkdir "$work/ref"
  cp "$work/data.iso" "$work/ref/data.iso"
  ls "$work"/track*.bin | xargs -P "$cores" -I{} sh -c 'flac -s -8 --force-raw-format --endian=little \
    --sign=signed --channels=2 --bps=16 --sample-rate=44100 -o "$1/ref/$(basename "$2" .bin).flac" "$2"' _ "$work" {}
  sync -f "$work/ref/data.iso"
}
passes="$work/passes.txt"
import_with() {
  /usr/bin/time -f '%U %S %M' -o "$work/time.txt" "$2" --log-level content=info import --editions "$work/editions" \
    --source "$work/disc.cue" --target "$work/data" --silent >"$work/result.json" 2>"$work/log.txt" || {
    echo "import_audio_bench: the import ($2) failed" >&2
    tail -5 "$work/log.txt" >&2
    cat "$work/result.json" >&2
    exit 1
  }
  cpu[$1]+="$(awk '{printf "%.1f", $1 + $2}' "$work/time.txt") "
  peak[$1]+="$(awk '{printf "%d", $3 / 1024}' "$work/time.txt") "
  grep -o 'import passes: .*' "$work/log.txt" | sed "s/^/$1: /" >>"$passes" || true
}
do_import() { import_with import "$cli"; }
do_before() { import_with before "$before"; }

echo "import_audio_bench: $(du -m "$work/data.iso" | cut -f1) MB data track, ten tracks of $seconds s ($audio_mb MB)," \
  "$rounds rounds, $cores cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$work/data"
do_import  # warm-up, and a check that the import works
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); sys.exit(d["status"]!="ok" or len(d["editions"][0]["audio"])!=10)' \
  "$work/result.json" || { echo "import_audio_bench: the import failed" >&2; cat "$work/result.json" >&2; exit 1; }
: >"$passes"
cpu=() peak=()
labels="reference import"
[ -z "$before" ] || labels="$labels before"
for _ in $(seq "$rounds"); do
  run reference do_reference
  run import do_import
  [ -z "$before" ] || run before do_before
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
ref=$(echo "${wall[reference]}" | median)
for label in $labels; do
  m=$(echo "${wall[$label]}" | median)
  printf '  %-9s median %6d ms  (%s)  %s/reference = %s\n' "$label" "$m" "${wall[$label]}" "$label" \
    "$(python3 -c "print(round($m / max($ref, 1), 2))")"
done
for label in import before; do
  [ -n "${cpu[$label]:-}" ] || continue
  printf '  %-9s processor seconds: %s; peak memory MiB: %s\n' "$label" "${cpu[$label]}" "${peak[$label]}"
done
echo "  load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "  passes of the import (each round):"
sed 's/^/    /' "$passes"
