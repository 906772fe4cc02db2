#!/usr/bin/env bash
# Builds (with the dependencies) and runs every test through CTest.
#   scripts/test.sh                 all tests in build/
#   scripts/test.sh --sanitize      all tests under ASan/UBSan in build-asan/ (LeakSanitizer with
#                                   the suppressions of scripts/lsan.supp)
#   scripts/test.sh -R <regex>      only the tests whose names match (any ctest arguments)
# A full run (no arguments) then builds build-synthetic/, whose built-in de-cd manifest is the
# synthetic CD edition's, with only velkor-cli, velkor and their end-to-end tests, runs them, plays
# scripts/try.sh's headless game and writes shots of the game's screens into
# build-synthetic/shots/ (index.html shows them) (VELKOR_SKIP_SYNTHETIC=1 leaves it out).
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
# System libraries (D-Bus, the X and GL drivers that SDL loads) keep memory until the process
# ends; scripts/lsan.supp names them, and only them, so the project's own leaks still fail.
if [ "$build_dir" = build-asan ]; then
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
fi
# Tests that open windows run under a virtual X server.
run=()
if command -v xvfb-run >/dev/null 2>&1; then
  run=(xvfb-run -a -s "-screen 0 1024x768x24")
fi
full_run=$([ $# -eq 0 ] && [ "$build_dir" = build ] && echo yes || true)
"${run[@]}" ctest --test-dir "$build_dir" --output-on-failure -j"${JOBS:-$(nproc)}" "$@"

if [ "$full_run" = yes ] && [ "${VELKOR_SKIP_SYNTHETIC:-0}" != 1 ]; then
  echo "synthetic edition build (build-synthetic/)"
  "$build_dir/bin/velkor-synthetic-edition" "$root/data/editions" "$root/build-synthetic/edition" \
    "$root/build-synthetic/manifests" >/dev/null
  bash "$root/scripts/build.sh" --synthetic -- --target velkor-cli synthetic_edition_tests velkor app_synthetic_tests
  VELKOR_BIN_DIR="$root/build-synthetic/bin" "$root/build-synthetic/tests/synthetic_edition_tests"
  VELKOR_BIN_DIR="$root/build-synthetic/bin" SDL_VIDEO_DRIVER=dummy "$root/build-synthetic/tests/app_synthetic_tests"
  # scripts/try.sh's headless game, in a scratch folder of its own; it must leave its pictures.
  try_dir="$root/build-synthetic/try-test"
  rm -rf "$try_dir"
  VELKOR_TRY_DIR="$try_dir" SDL_VIDEO_DRIVER=dummy bash "$root/scripts/try.sh" --headless >/dev/null
  for shot in purchase station-tool speed canvas window; do
    [ -s "$try_dir/shots/$shot.png" ] || { echo "scripts/try.sh left no $shot.png" >&2; exit 1; }
  done
  rm -rf "$try_dir"
  # Pictures for people: shots of the screens and windows with an index.html beside them.
  bash "$root/scripts/synthetic_shots.sh" "$root/build-synthetic/bin" "$root/build-synthetic/edition/cd" \
    "$root/build-synthetic/shots"
fi
