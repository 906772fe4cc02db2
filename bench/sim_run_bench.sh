#!/usr/bin/env bash
# Times `velkor-cli sim run --days 365` on a map: the simulation kit's fixture game (track lines
# with trains and buses, town blocks, a factory, an airport, a port) written as a map folder,
# run with the synthetic edition's program file in the end-to-end build (build-synthetic/, where
# that file is a known build). Five runs by default, standard output to /dev/null; prints every
# wall time and the median. Target: median under 2 s.
#   bench/sim_run_bench.sh [runs (5)] [days (365)]
# Builds build-synthetic/ first when its programs are missing (as scripts/test.sh does).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-5}
days=${2:-365}
syn=$root/build-synthetic

if [ ! -x "$syn/bin/velkor-cli" ] || [ ! -x "$syn/bin/velkor-fixture-map" ]; then
  bash "$root/scripts/build.sh" -- --target velkor-synthetic-edition
  "$root/build/bin/velkor-synthetic-edition" "$root/data/editions" "$syn/edition" "$syn/manifests" >/dev/null
  bash "$root/scripts/build.sh" --synthetic -- --target velkor-cli velkor-fixture-map
fi

work=$(mktemp -d /tmp/velkor-sim-run.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/game"
cp "$syn/edition/cd/HD/_.EXE" "$work/game/_.EXE"
"$syn/bin/velkor-fixture-map" "$work/game/MAP07"

times=()
for _ in $(seq "$runs"); do
  start=$(date +%s.%N)
  "$syn/bin/velkor-cli" --log-level warn sim run --days "$days" --map "$work/game/MAP07" --exe "$work/game/_.EXE" \
    >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  end=$(date +%s.%N)
  times+=("$(python3 -c "print(f'{$end - $start:.3f}')")")
done
echo "sim run --days $days on the fixture map, $(nproc) cores: ${times[*]} s"
printf '%s\n' "${times[@]}" | sort -n | python3 -c "import sys; t = [float(l) for l in sys.stdin]; print(f'median {t[len(t) // 2]:.3f} s')"
