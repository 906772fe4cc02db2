#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each of them for a while,
# starting from seeds that real tools make (genisoimage, mkfs.fat with mtools, small texts).
#   scripts/fuzz.sh [seconds per target, default 180] [target ...]
# Findings land in build-fuzz/artifacts/<target>/; the grown corpora in build-fuzz/corpus/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
seconds=${1:-180}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(iso9660_fuzz cue_fuzz fat12_fuzz pak_fuzz manifest_fuzz)

bash "$root/scripts/bootstrap.sh"
# clang 16 with libFuzzer's runtime: clang 14 lacks C++20 pieces the code uses
# (std::source_location, captured structured bindings). Only this script needs them.
fuzz_pkgs=(clang-16 libclang-rt-16-dev)
if ! dpkg-query -W -f='${db:Status-Status}\n' "${fuzz_pkgs[@]}" 2>/dev/null | grep -qv '^installed$' &&
   [ "$(dpkg-query -W -f='${db:Status-Status}\n' "${fuzz_pkgs[@]}" 2>/dev/null | grep -c '^installed$')" = ${#fuzz_pkgs[@]} ]; then
  :
else
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${fuzz_pkgs[@]}" >/dev/null
fi
export VELKOR_CACHE=${VELKOR_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velkor-deps}
build=build-fuzz
if [ ! -f "$build/build.ninja" ]; then
  CC=clang-16 CXX=clang++-16 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKOR_FUZZ=ON \
    -DVELKOR_BENCH=OFF -DVELKOR_CACHE="$VELKOR_CACHE" >/dev/null
fi
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

seeds() {
  local t=$1 dir=$build/corpus/$1 tmp
  mkdir -p "$dir"
  [ -z "$(ls -A "$dir")" ] || return 0
  tmp=$(mktemp -d)
  case $t in
    iso9660_fuzz)
      mkdir -p "$tmp/src/A/B"
      printf 'hello' >"$tmp/src/A/B/HELLO.TXT"
      printf 'x' >"$tmp/src/ONE.TXT"
      genisoimage -quiet -o "$tmp/s.iso" "$tmp/src"
      # The fuzz target lays its input from sector 16 on.
      tail -c +32769 "$tmp/s.iso" >"$dir/small.iso" ;;
    cue_fuzz)
      printf '\0FILE "a.bin" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:00:10\nINDEX 01 00:00:20\n' >"$dir/two.cue"
      printf '\0FILE a BINARY\nTRACK 01 MODE1/2048\nPREGAP 00:02:00\nINDEX 01 00:00:00\nFILE bb BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n' >"$dir/files.cue"
      printf '\1[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=1\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 0=10\nINDEX 1=20\n' >"$dir/two.ccd" ;;
    fat12_fuzz)
      mkfs.fat -C -F 12 -n SEED "$tmp/f.ima" 64 >/dev/null
      printf 'hello' >"$tmp/h.txt"
      MTOOLS_SKIP_CHECK=1 mmd -i "$tmp/f.ima" ::/DIR
      MTOOLS_SKIP_CHECK=1 mcopy -i "$tmp/f.ima" "$tmp/h.txt" ::/DIR/HELLO.TXT
      MTOOLS_SKIP_CHECK=1 mcopy -i "$tmp/f.ima" "$tmp/h.txt" ::/TOP.TXT
      cp "$tmp/f.ima" "$dir/seed.ima" ;;
    pak_fuzz)
      python3 - "$dir" <<'PY'
import struct, sys, os
d = sys.argv[1]
def entry(name, data, size, method=0, flags=0):
    h = struct.pack('<IIIBB4s13s5s', 0, len(data), size, method, flags, b'', name.encode(), b'')
    return h + data
def pak(entries):
    first = 4 + 4 * len(entries)
    offs, body = [], b''
    for e in entries:
        offs.append(first + len(body)); body += e
    return struct.pack('<I', 0) + b''.join(struct.pack('<I', o) for o in offs) + body
six = bytes([3, 0xF5, 0xF5, 0xF5, 0xF5])
open(os.path.join(d, 'stored.pak'), 'wb').write(pak([entry('A.TXT', b'hello', 5), entry('B.TXT', b'', 0)]))
open(os.path.join(d, 'imploded.pak'), 'wb').write(pak([entry('I.DAT', six + six + bytes(range(64)), 300, 1, 2)]))
open(os.path.join(d, 'stream.bin'), 'wb').write(bytes([0x81]) + six + six + bytes(range(200)))
PY
      ;;
    manifest_fuzz)
      sha=$(printf 'x' | sha256sum | cut -c1-64)
      printf '# c\nformat\t1\nid\ta-1\nname\tN\nlanguage\tde\nmedium\tcd\npriority\t10\nstatus\tfull\nexe\tHD/_.EXE\nexe-size\t1\nexe-sha256\t%s\ninstall-prefix\tHD/\naudio\t2\t4\t%s\nfile\tgame\t1\t%s\tHD/_.EXE\nfile\tmap\t0\t%s\tMAP01/SAV\n' \
        "$sha" "$sha" "$sha" "$sha" >"$dir/full.tsv"
      printf 'format\t1\r\nid\tx\r\nname\tN\r\nlanguage\ten\r\nmedium\tfloppy\r\nstatus\texe-only\r\nexe\t_.EXE\r\nexe-size\t1\r\nexe-sha256\t%s\r\ninstall-prefix\r\n' \
        "$sha" >"$dir/exe-only.tsv" ;;
  esac
  rm -rf "$tmp"
}

status=0
for t in "${targets[@]}"; do
  seeds "$t"
  mkdir -p "$build/artifacts/$t"
  echo "fuzz: $t for ${seconds}s"
  if ! "$build/fuzz/fuzz_$t" "$build/corpus/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/artifacts/$t/" -print_final_stats=1 >"$build/artifacts/$t.log" 2>&1; then
    echo "fuzz: $t FOUND A PROBLEM, see $build/artifacts/$t.log"
    status=1
  fi
  grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ *DONE)" "$build/artifacts/$t.log" || true
done
exit $status
