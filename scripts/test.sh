#!/usr/bin/env bash
# Builds (with the dependencies) and runs every test through CTest.
#   scripts/test.sh                 all tests in build/
#   scripts/test.sh --sanitize      all tests under ASan/UBSan in build-asan/ (LeakSanitizer with
#                                   the suppressions of scripts/lsan.supp)
#   scripts/test.sh -R <regex>      only the tests whose names match (any ctest arguments)
# A full run (no arguments) then runs the save writer's queue under ThreadSanitizer
# (scripts/tsan.sh --write-queue, which builds only what those tests need in build-tsan/), builds
# build-synthetic/, whose built-in de-cd manifest is the synthetic CD edition's, with only
# velkor-cli, velkor and their end-to-end tests, runs them, plays
# the main road once more in a real window under Xvfb (when Xvfb and xdotool are installed),
# plays scripts/try.sh's headless game and its walk-through and writes shots of the game's screens
# into build-synthetic/shots/ (index.html shows them) (VELKOR_SKIP_SYNTHETIC=1 leaves it out).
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
  # SDL loads the X client libraries at run time and unloads them when it quits; what they keep
  # then shows as "<unknown module>", which no suppression can name. Loaded ahead, they stay
  # mapped until the process ends, so their leaks keep their library's name. The sanitizer
  # runtime then no longer comes first in the library list, which it accepts with this option.
  preload=()
  for lib in libX11.so.6 libX11-xcb.so.1 libxcb.so.1 libXau.so.6 libXdmcp.so.6 libXext.so.6 libXi.so.6 \
             libXrandr.so.2 libXcursor.so.1 libXfixes.so.3 libXrender.so.1 libXss.so.1 libXxf86vm.so.1 \
             libxkbcommon.so.0 libdecor-0.so.0 libGL.so.1 libGLX.so.0 libGLX_mesa.so.0 libGLdispatch.so.0 \
             libglapi.so.0 libEGL.so.1 libdbus-1.so.3 libwayland-client.so.0 libwayland-cursor.so.0 \
             libwayland-egl.so.1; do
    path=$(/sbin/ldconfig -p | awk -v l="$lib" '$1 == l && !found { print $NF; found = 1 }')
    [ -z "$path" ] || preload+=("$path")
  done
  # Mesa's software GL driver, which the GL library loads by path.
  for dri in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so /usr/lib/*/dri/swrast_dri.so; do
    if [ -e "$dri" ]; then preload+=("$dri"); break; fi
  done
  if [ ${#preload[@]} -gt 0 ]; then
    export LD_PRELOAD="${preload[*]}${LD_PRELOAD:+ $LD_PRELOAD}"
    export ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"
  fi
fi
# Tests that open windows run under a virtual X server of this run's own (the window tests start
# servers of their own as well).
run=()
if command -v Xvfb >/dev/null 2>&1 && command -v xauth >/dev/null 2>&1 && command -v xdpyinfo >/dev/null 2>&1; then
  run=(bash "$root/scripts/own_x_server.sh" 1024x768x24)
fi
full_run=$([ $# -eq 0 ] && [ "$build_dir" = build ] && echo yes || true)
"${run[@]}" ctest --test-dir "$build_dir" --output-on-failure -j"${JOBS:-$(nproc)}" "$@"

if [ "$full_run" = yes ]; then
  echo "the save writer's queue under ThreadSanitizer (build-tsan/)"
  bash "$root/scripts/tsan.sh" --write-queue
fi

if [ "$full_run" = yes ] && [ "${VELKOR_SKIP_SYNTHETIC:-0}" != 1 ]; then
  echo "synthetic edition build (build-synthetic/)"
  "$build_dir/bin/velkor-synthetic-edition" "$root/data/editions" "$root/build-synthetic/edition" \
    "$root/build-synthetic/manifests" >/dev/null
  bash "$root/scripts/build.sh" --synthetic -- --target velkor-cli synthetic_edition_tests velkor app_synthetic_tests
  VELKOR_BIN_DIR="$root/build-synthetic/bin" "$root/build-synthetic/tests/synthetic_edition_tests"
  VELKOR_BIN_DIR="$root/build-synthetic/bin" SDL_VIDEO_DRIVER=dummy "$root/build-synthetic/tests/app_synthetic_tests"
  # The main road once more, in a real window on a virtual X server and driven with xdotool; its
  # pictures of the window go to build-synthetic/shots/x11/.
  if command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1; then
    status=0
    bash "$root/scripts/own_x_server.sh" 1280x1024x24 bash "$root/src/app/tests/x11/main_road_window_test.sh" \
      "$root/build-synthetic/bin/velkor" "$root/build-synthetic/edition/image/de-cd.iso" \
      "$root/build-synthetic/shots/x11" || status=$?
    [ "$status" = 0 ] || [ "$status" = 77 ] || exit "$status"
  fi
  # scripts/try.sh's headless game, in a scratch folder of its own; it must leave its pictures.
  try_dir="$root/build-synthetic/try-test"
  rm -rf "$try_dir"
  VELKOR_TRY_DIR="$try_dir" SDL_VIDEO_DRIVER=dummy bash "$root/scripts/try.sh" --headless >/dev/null
  for shot in purchase station-tool speed canvas window; do
    [ -s "$try_dir/shots/$shot.png" ] || { echo "scripts/try.sh left no $shot.png" >&2; exit 1; }
    grep -q "src=\"$shot.png\"" "$try_dir/shots/index.html" || { echo "scripts/try.sh's index.html lacks $shot.png" >&2; exit 1; }
  done
  # Its walk-through of docs/playing.md, which must leave the picture of the earning train in both
  # settings.
  VELKOR_TRY_DIR="$try_dir" bash "$root/scripts/try.sh" --walkthrough >/dev/null
  for shot in 1280x800/07-earning 1920x1080/07-earning; do
    [ -s "$try_dir/walkthrough/$shot.png" ] || { echo "scripts/try.sh --walkthrough left no $shot.png" >&2; exit 1; }
    grep -q "src=\"$shot.png\"" "$try_dir/walkthrough/index.html" ||
      { echo "scripts/try.sh --walkthrough's index.html lacks $shot.png" >&2; exit 1; }
  done
  rm -rf "$try_dir"
  # Pictures for people: shots of the screens and windows with an index.html beside them.
  bash "$root/scripts/synthetic_shots.sh" "$root/build-synthetic/bin" "$root/build-synthetic/edition/cd" \
    "$root/build-synthetic/shots"
fi
