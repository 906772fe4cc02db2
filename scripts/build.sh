#!/usr/bin/env bash
# Installs the dependencies (scripts/bootstrap.sh), configures and builds.
#   scripts/build.sh             -> build/       (programs in build/bin/)
#   scripts/build.sh --sanitize  -> build-asan/  (AddressSanitizer + UndefinedBehaviorSanitizer)
#   scripts/build.sh --synthetic -> build-synthetic/ (the built-in manifests of
#                                   build-synthetic/manifests, which scripts/test.sh writes)
# Extra arguments after -- go to `cmake --build` (for example: -- --target core_tests).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

build_dir=build
cmake_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) build_dir=build-asan; cmake_args+=(-DVELKOR_SANITIZE=ON) ;;
    --synthetic)
      build_dir=build-synthetic
      cmake_args+=(-DVELKOR_SYNTHETIC_EDITION=ON -DVELKOR_BENCH=OFF -DVELKOR_MANIFEST_DIR="$root/build-synthetic/manifests") ;;
    --) shift; break ;;
    *) echo "usage: scripts/build.sh [--sanitize|--synthetic] [-- cmake --build arguments]" >&2; exit 2 ;;
  esac
  shift
done

bash "$root/scripts/bootstrap.sh"

export VELKOR_CACHE=${VELKOR_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velkor-deps}
# ccache keeps its cache beside the dependency cache; paths below the work tree are hashed
# relative to it, so every clone of the project shares one cache.
export CCACHE_DIR="$VELKOR_CACHE/ccache"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DVELKOR_CACHE="$VELKOR_CACHE" "${cmake_args[@]}"
fi
cmake --build "$build_dir" -j"${JOBS:-$(nproc)}" "$@"
