#!/usr/bin/env bash
# Times the project's file paths against the tools a player or modder would otherwise use, in
# alternated rounds on the same fixtures, and prints the medians with their ratios:
#   SHA-256 (bench_sha256, through libcrypto /0 and the portable path /1) against
#     `openssl dgst -sha256` of a 256 MiB file from the page cache, with the processor's SHA
#     extensions and without them (OPENSSL_ia32cap masks them for both sides);
#   the whole-map picture at scale 3 drawn and written as PNG (bench_full_map Scale3Png: the
#     writer before its changes /0 and now /1), time and peak memory, each case in a process of
#     its own;
#   JPG export at quality 92 (bench_io) against PIL's JPEG writer (quality 92, no chroma
#     subsampling, as ours) for the same pixels;
#   PNG decoding (bench_io, an RGBA and an indexed picture that PIL wrote) against PIL's
#     Image.open + load of the same bytes;
#   FLAC decoding of ten minutes (bench_io) against `flac -d -c` to /dev/null (both check MD5).
# Every figure is processor time (user and system) of the one thread that does the work: the
# benchmarks' cpu_time, the tools' user + system seconds, PIL's process_time around the call.
# On a shared machine it depends far less on the other work than wall time does; the PNG file's
# wall time (it includes the flush to disk) is printed beside it.
#   bench/io_bench.sh [rounds (5)]
# Needs openssl, flac and python3 with PIL (Debian's python3-pil, run as /usr/bin/python3).
# The fixtures live below ${TMPDIR:-/tmp} and are removed at the end.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench=${VELKOR_BENCH_DIR:-$root/build/bench}
rounds=${1:-5}
py=/usr/bin/python3
for tool in openssl flac $py; do
  command -v "$tool" >/dev/null || { echo "io_bench: $tool is missing" >&2; exit 2; }
done
$py -c 'import PIL' 2>/dev/null || { echo "io_bench: PIL is missing (apt-get install python3-pil)" >&2; exit 2; }
for b in bench_sha256 bench_full_map bench_io; do
  [ -x "$bench/$b" ] || { echo "io_bench: $bench/$b is not built (scripts/build.sh)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/velkor-io-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export VLK_BENCH_DIR=$work TMPDIR=$work

"$bench/bench_io" --write-fixtures "$work"
$py - "$work" <<'PY'
import sys
from PIL import Image
d = sys.argv[1]
im = Image.frombytes("RGBA", (4144, 1280), open(d + "/map.rgba", "rb").read())
im.crop((0, 0, 4096, 1280)).save(d + "/rgba.png")
im.convert("RGB").crop((0, 0, 4096, 1280)).quantize(256).save(d + "/indexed.png")
PY
head -c $((256 << 20)) /dev/urandom >"$work/sha.bin"

declare -A t
add() { t[$1]+="$2 "; }
# ms <benchmark program> <filter> [counter]: the benchmark's processor time (ms) or the named
# counter (real_time, peak_mib, rgba_mib).
ms() {
  "$1" --benchmark_filter="$2" --benchmark_format=json 2>/dev/null |
    $py -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print("%.1f" % b[sys.argv[1]])' "${3:-cpu_time}"
}
# cpu_ms <command...>: the command's user + system time in ms, its output discarded.
cpu_ms() { /usr/bin/time -f '%U %S' -o "$work/time.txt" "$@" >/dev/null; awk '{printf "%d", ($1 + $2) * 1000}' "$work/time.txt"; }
pil_ms() {
  $py - "$work" "$1" <<'PY'
import io, sys, time
from PIL import Image
d, what = sys.argv[1], sys.argv[2]
best = []
if what == "jpg":
    im = Image.frombytes("RGBA", (4144, 1280), open(d + "/map.rgba", "rb").read()).convert("RGB")
    for _ in range(3):
        t0 = time.process_time(); im.save(d + "/pil.jpg", quality=92, subsampling=0); best.append(time.process_time() - t0)
else:
    data = open(d + "/" + what, "rb").read()
    for _ in range(5):
        t0 = time.process_time(); Image.open(io.BytesIO(data)).load(); best.append(time.process_time() - t0)
best.sort()
print("%.1f" % (best[len(best) // 2] * 1000))
PY
}
nosha=":~0x20000000"  # CPUID 7 EBX bit 29: the SHA extensions

echo "io_bench: $rounds rounds, $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
  "SHA extensions: $(grep -qw sha_ni /proc/cpuinfo && echo yes || echo no), load average $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 1; r <= rounds; r++)); do
  add openssl "$(cpu_ms openssl dgst -sha256 "$work/sha.bin")"
  add sha_ours "$(ms "$bench/bench_sha256" 'Sha256_256MiB/0$')"
  add sha_portable "$(ms "$bench/bench_sha256" 'Sha256_256MiB/1$')"
  add openssl_nosha "$(OPENSSL_ia32cap=$nosha cpu_ms openssl dgst -sha256 "$work/sha.bin")"
  add sha_ours_nosha "$(OPENSSL_ia32cap=$nosha ms "$bench/bench_sha256" 'Sha256_256MiB/0$')"
  for c in before:0 now:1; do
    out=$("$bench/bench_full_map" --benchmark_filter="Scale3Png/${c#*:}" --benchmark_format=json 2>/dev/null)
    for k in cpu_time real_time peak_mib rgba_mib; do
      add "png_${c%:*}_$k" "$(echo "$out" | $py -c 'import json,sys; print("%.1f" % json.load(sys.stdin)["benchmarks"][0][sys.argv[1]])' $k)"
    done
  done
  add jpg_pil "$(pil_ms jpg)"
  add jpg_ours "$(ms "$bench/bench_io" 'JpgExport')"
  add dec_rgba_pil "$(pil_ms rgba.png)"
  add dec_rgba_ours "$(ms "$bench/bench_io" 'PngDecode/0')"
  add dec_idx_pil "$(pil_ms indexed.png)"
  add dec_idx_ours "$(ms "$bench/bench_io" 'PngDecode/1')"
  add flac_tool "$(cpu_ms flac -d -s -c "$work/music.flac")"
  add flac_ours "$(ms "$bench/bench_io" 'FlacDecode')"
  echo "round $r done, load average $(cut -d' ' -f1-3 /proc/loadavg)"
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
m() { echo "${t[$1]}" | median; }
ratio() { awk -v a="$(m "$1")" -v b="$(m "$2")" 'BEGIN {printf "%.2f", a / b}'; }
rate() { awk -v ms="$(m "$1")" 'BEGIN {printf "%.0f MB/s", 268.435456 / (ms / 1000)}'; }
echo
echo "SHA-256, 256 MiB:     openssl dgst $(rate openssl), ours $(rate sha_ours) (x$(ratio openssl sha_ours) of openssl)," \
  "portable $(rate sha_portable) (x$(ratio openssl sha_portable))"
echo "  without SHA-NI:     openssl dgst $(rate openssl_nosha), ours $(rate sha_ours_nosha) (x$(ratio openssl_nosha sha_ours_nosha))"
echo "map scale 3 + PNG:    before $(m png_before_cpu_time) ms (wall $(m png_before_real_time)), peak $(m png_before_peak_mib) MiB;" \
  "now $(m png_now_cpu_time) ms (wall $(m png_now_real_time)), peak $(m png_now_peak_mib) MiB"
echo "  now/before: processor $(ratio png_now_cpu_time png_before_cpu_time), wall $(ratio png_now_real_time png_before_real_time);" \
  "peak now / RGBA bytes ($(m png_now_rgba_mib) MiB) $(ratio png_now_peak_mib png_now_rgba_mib)"
echo "JPG export q92:       PIL $(m jpg_pil) ms, ours $(m jpg_ours) ms (ours/PIL $(ratio jpg_ours jpg_pil))"
echo "PNG decode RGBA:      PIL $(m dec_rgba_pil) ms, ours $(m dec_rgba_ours) ms (ours/PIL $(ratio dec_rgba_ours dec_rgba_pil))"
echo "PNG decode indexed:   PIL $(m dec_idx_pil) ms, ours $(m dec_idx_ours) ms (ours/PIL $(ratio dec_idx_ours dec_idx_pil))"
echo "FLAC decode 10 min:   flac -d $(m flac_tool) ms, ours $(m flac_ours) ms (ours/flac $(ratio flac_ours flac_tool))"
