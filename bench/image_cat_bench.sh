#!/usr/bin/env bash
# Times `velkor-cli image cat` of one large file against `cat` of the whole image and against
# `isoinfo -x`, on an ISO and on a CUE/BIN image of raw MODE1/2352 sectors. The commands run
# alternated, from the page cache, with standard output to /dev/null; the medians are printed
# with their ratios to `cat` and the peak memory of the image command.
#   bench/image_cat_bench.sh [size in MiB (600)] [rounds (9)]
# Needs genisoimage, isoinfo and python3; VELKOR_CLI names the program (build/bin/velkor-cli),
# and VELKOR_CLI_BEFORE, when set, an earlier build to time beside it.
# The fixture is built below /tmp and removed at the end.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${VELKOR_CLI:-$root/build/bin/velkor-cli}
before=${VELKOR_CLI_BEFORE:-}
size_mib=${1:-600}
rounds=${2:-9}
for tool in genisoimage isoinfo python3; do
  command -v "$tool" >/dev/null || { echo "image_cat_bench: $tool is missing" >&2; exit 2; }
done
[ -x "$cli" ] || { echo "image_cat_bench: $cli is not built (scripts/build.sh)" >&2; exit 2; }

work=$(mktemp -d /tmp/velkor-image-cat.XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir "$work/tree"
head -c $((size_mib * 1048576)) /dev/urandom >"$work/tree/BIG.BIN"
genisoimage -quiet -o "$work/disc.iso" "$work/tree"
rm -rf "$work/tree"
# The same volume as raw mode 1 sectors: sync, address and mode byte, the 2048 bytes of user
# data and 288 bytes of (zero) error correction per sector.
python3 - "$work/disc.iso" "$work/disc.bin" <<'EOF'
import sys
sync = b"\x00" + b"\xff" * 10 + b"\x00"
with open(sys.argv[1], "rb") as iso, open(sys.argv[2], "wb") as out:
    lba = 0
    while True:
        chunk = iso.read(2048 * 512)
        if not chunk:
            break
        parts = []
        for i in range(0, len(chunk), 2048):
            f = lba + 150
            msf = bytes([(f // 4500) // 10 * 16 + (f // 4500) % 10, (f // 75 % 60) // 10 * 16 + (f // 75 % 60) % 10,
                         (f % 75) // 10 * 16 + (f % 75) % 10, 1])
            parts += [sync, msf, chunk[i:i + 2048], bytes(288)]
            lba += 1
        out.write(b"".join(parts))
EOF
printf 'FILE "disc.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n' >"$work/disc.cue"

# The copy of the file must be bit for bit the file.
want=$(isoinfo -i "$work/disc.iso" -x '/BIG.BIN;1' | sha256sum)
for image in disc.iso disc.cue; do
  got=$("$cli" image cat "$work/$image" BIG.BIN | sha256sum)
  [ "$got" = "$want" ] || { echo "image_cat_bench: image cat of $image differs from isoinfo -x" >&2; exit 1; }
done

# run <label> <command...>: one run with its output to /dev/null; its wall-clock time and its
# processor time (user + system) in milliseconds are added to the label's lists.
declare -A wall cpu
run() {
  local label=$1
  shift
  local t
  t=$({ TIMEFORMAT='%3R %3U %3S'; time "$@" >/dev/null 2>&1; } 2>&1)
  read -r real user sys <<<"$t"
  wall[$label]+="$(awk -v r="$real" 'BEGIN { printf "%.0f", r * 1000 }') "
  cpu[$label]+="$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.0f", (u + s) * 1000 }') "
}
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

cat "$work/disc.iso" "$work/disc.bin" >/dev/null  # into the page cache
for ((r = 0; r < rounds; ++r)); do
  run cat_iso cat "$work/disc.iso"
  run velkor_iso "$cli" image cat "$work/disc.iso" BIG.BIN
  run isoinfo isoinfo -i "$work/disc.iso" -x '/BIG.BIN;1'
  run cat_bin cat "$work/disc.bin"
  run velkor_cue "$cli" image cat "$work/disc.cue" BIG.BIN
  run velkor_start "$cli" image tracks "$work/disc.cue"
  if [ -n "$before" ]; then
    run before_iso "$before" image cat "$work/disc.iso" BIG.BIN
    run before_cue "$before" image cat "$work/disc.cue" BIG.BIN
  fi
done

echo "image cat of a ${size_mib} MiB file to /dev/null: medians of $rounds alternated runs on $(nproc) cores"
echo "(wall-clock and processor time in ms; ratios to cat of the image the command reads)"
printf '%-32s %8s %8s %12s %12s\n' command wall cpu "wall ratio" "cpu ratio"
row() {
  local label=$1 name=$2 base=$3
  local w c
  w=$(median "${wall[$label]}")
  c=$(median "${cpu[$label]}")
  printf '%-32s %8s %8s %12s %12s\n' "$name" "$w" "$c" "$(ratio "$w" "$(median "${wall[$base]}")")" \
    "$(ratio "$c" "$(median "${cpu[$base]}")")"
}
row cat_iso "cat disc.iso" cat_iso
row isoinfo "isoinfo -x (ISO)" cat_iso
row velkor_iso "velkor-cli image cat (ISO)" cat_iso
[ -z "$before" ] || row before_iso "  earlier build (ISO)" cat_iso
row cat_bin "cat disc.bin" cat_bin
row velkor_cue "velkor-cli image cat (CUE/BIN)" cat_bin
[ -z "$before" ] || row before_cue "  earlier build (CUE/BIN)" cat_bin
echo "start-up of velkor-cli (image tracks of the CUE/BIN): wall $(median "${wall[velkor_start]}") ms," \
  "cpu $(median "${cpu[velkor_start]}") ms"
echo "velkor-cli against isoinfo -x (wall): ISO $(ratio "$(median "${wall[velkor_iso]}")" "$(median "${wall[isoinfo]}")")," \
  "CUE/BIN $(ratio "$(median "${wall[velkor_cue]}")" "$(median "${wall[isoinfo]}")")"
echo "peak memory of velkor-cli: ISO $(peak_kib "$cli" image cat "$work/disc.iso" BIG.BIN) KiB," \
  "CUE/BIN $(peak_kib "$cli" image cat "$work/disc.cue" BIG.BIN) KiB"
