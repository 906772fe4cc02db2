#!/usr/bin/env bash
# Builds (with the dependencies) and runs every test through CTest.
#   scripts/test.sh                 all tests in build/
#   scripts/test.sh --sanitize      all tests under ASan/UBSan in build-asan/
#   scripts/test.sh -R <regex>      only the tests whose names match (any ctest arguments)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

build_args=()
build_dir=build
if [ "${1:-}" = "--sanitize" ]; then
  build_args+=(--sanitize)
  build_dir=build-asan
  shift
fi
bash "$root/scripts/build.sh" "${build_args[@]}"

export SDL_AUDIO_DRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Tests that open windows run under a virtual X server.
run=()
if command -v xvfb-run >/dev/null 2>&1; then
  run=(xvfb-run -a -s "-screen 0 1024x768x24")
fi
"${run[@]}" ctest --test-dir "$build_dir" --output-on-failure -j"${JOBS:-$(nproc)}" "$@"
