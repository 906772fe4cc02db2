#!/usr/bin/env bash
# Builds the test programs that exercise threads with ThreadSanitizer in build-tsan/ and runs
# their threaded tests (concurrent reads of one file source; two threads writing into one folder
# of the user's, and a reader slowed beside a writer; identification hashing a large copy
# on several threads; the importer hashing while it writes and checking files while it copies;
# the own texts looked up while packs are swapped; two games run at once; the first-run import
# job polled, cancelled and destroyed while its worker imports; the sound board's music decoded on
# its worker thread while the board plays, drops and restarts it; the window registry built on its
# first use by eight threads at once, each test in a process of its own; the crash lines of a
# game's mods read on another thread while an older game's mods are destroyed; the whole-map
# picture drawn on its worker while the main thread polls it, takes its result or destroys it; the
# save writer: its queue, the game's saves, quick saves, autosaves, recordings and the settings file
# written on its thread while the frames go on, read, taken over by newer saves or written in place,
# loads that wait for a slot's write in place with the window's input read meanwhile, the end's
# rescue autosave tried folder after folder, the start's sweep of a killed settings write, and the
# outcomes they report shown from the queue).
#   scripts/tsan.sh                 the threaded tests
#   scripts/tsan.sh --write-queue   only the save writer's queue: builds app_write_queue_tests
#                                   alone and runs all of it (scripts/test.sh does)
#   scripts/tsan.sh -R <regex>      other tests of those programs (any ctest arguments)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash "$root/scripts/bootstrap.sh"
export VELKOR_CACHE=${VELKOR_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velkor-deps}
export CCACHE_DIR="$VELKOR_CACHE/ccache" CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

build_dir=build-tsan
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKOR_TSAN=ON -DVELKOR_BENCH=OFF \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DVELKOR_CACHE="$VELKOR_CACHE"
fi
# A report fails the test; TSan's exit code 66 tells it apart from a failed expectation.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:exitcode=66:second_deadlock_stack=1}
if [ "${1:-}" = "--write-queue" ]; then
  cmake --build "$build_dir" -j"${JOBS:-$(nproc)}" --target app_write_queue_tests
  exec "$build_dir/tests/app_write_queue_tests"
fi
cmake --build "$build_dir" -j"${JOBS:-$(nproc)}" \
  --target core_tests formats_tests content_tests texts_tests app_tests app_write_queue_tests sim_tests
if [ $# -eq 0 ]; then set -- -R 'Concurrent|WriteEntries\.TwoThreads|FolderRead\.ReaderSlowed|Identify\.LargeCopy|Importer\.|ImportJob\.|MusicPlayback\.|AdlibPlayback\.|PictureJob\.|MapPicture\.|WriteQueue\.|GameAppSaveWriter\.|GameAppSaveSlot\.|GameAppAutosave\.|PlayerSavePath\.|GameAppSaveNotices\.|GameAppConfirmedLoad\.|GameAppLoadInFlight\.|GameAppOutcomeNotices\.|GameAppSlotLists\.|GameAppRecording\.|GameAppWait\.|GameAppRescueAutosave\.|GameAppStart\.KilledSettings|SettingsWrite\.'; fi
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error "$@"
