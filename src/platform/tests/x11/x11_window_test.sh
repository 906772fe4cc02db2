#!/usr/bin/env bash
# Opens the window probe on virtual X screens of three sizes: the window must get its automatic
# size (the largest multiple of 640x480 within 90 % of the screen), be the only window the X
# server ever maps, and the frame it grabbed must equal what the X server shows in the window.
#   x11_window_test.sh PROBE            runs every case (exit 77: tools missing, skipped)
#   x11_window_test.sh --inner PROBE WANT DIR   one case inside a running X server
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
  probe=$2 want=$3 dir=$4 resize=${5:-}
  mkfifo "$dir/in"
  # The windows that the X server maps at the top, watched from before the probe starts: xev
  # listens once a change it sees on the root window shows in its output.
  xev -root -event substructure -event property >"$dir/xev" 2>&1 &
  xev=$!
  for _ in $(seq 1 200); do
    xprop -root -f VELKOR_TEST_MARK 8s -set VELKOR_TEST_MARK 1
    grep -q '^PropertyNotify' "$dir/xev" && break
    sleep 0.1
  done
  grep -q '^PropertyNotify' "$dir/xev" || { echo "xev does not watch the root window:"; cat "$dir/xev"; exit 1; }
  # In sanitizer builds the probe checks no leaks (see window_probe.cpp).
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    "$probe" "$dir/grab.png" $resize <"$dir/in" >"$dir/out" 2>"$dir/err" &
  pid=$!
  exec 3>"$dir/in"
  for _ in $(seq 1 200); do
    grep -q '^window ' "$dir/out" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q '^window ' "$dir/out"; then
    echo "probe did not open its window:"; cat "$dir/err"; exit 1
  fi
  read -r _ id size <"$dir/out"
  hex=$(printf '0x%x' "$id")
  tree=$(xwininfo -root -tree)
  line=$(grep -i -- "$hex " <<<"$tree" || true)
  status=0
  # The probe's window is the only one ever shown: a window shown and then replaced (as SDL does
  # when the renderer needs another kind of window) would take with it what was sent to it. The
  # X server tells of the maps in order, so the earlier ones are there once the probe's is.
  mapped=
  for _ in $(seq 1 200); do
    mapped=$(awk '/^MapNotify event/ { m = 1; next } m { sub(/.* window /, ""); sub(/,.*/, ""); print; m = 0 }' "$dir/xev")
    grep -qx -- "$hex" <<<"$mapped" && break
    sleep 0.1
  done
  kill "$xev" 2>/dev/null || true
  if [ "$(tr '\n' ' ' <<<"$mapped")" != "$hex " ]; then
    echo "the X server mapped the windows ${mapped//$'\n'/ }; the probe's window is $hex"; status=1
  fi
  if ! grep -q " ${want}+" <<<"$line"; then
    echo "expected a ${want} window, the probe reports ${size} and the X server lists: ${line:-nothing}"; status=1
  fi
  import -window "$hex" "$dir/shot.png"
  ae=$(compare -metric AE "$dir/grab.png" "$dir/shot.png" null: 2>&1 || true)
  if [ "${ae%% *}" != "0" ]; then
    echo "grab and X screen shot differ in ${ae} pixels"; status=1
  fi
  exec 3>&-
  if ! wait "$pid"; then
    echo "probe failed:"; cat "$dir/err"; status=1
  fi
  exit $status
fi

probe=$1
for tool in Xvfb xwininfo xev xprop import compare; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# screen:window[:resized to] (the last one shows the picture made again for the new size)
for row in 1600x900:640x480 2560x1440:1280x960 3840x2160:2560x1920 1600x900:1280x720:1280x720; do
  IFS=: read -r screen want resize <<<"$row"
  dir="$work/$row"
  mkdir -p "$dir"
  if env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEO_DRIVER=x11 \
      bash "$(dirname "$0")/../../../../scripts/own_x_server.sh" "${screen}x24" bash "$0" --inner "$probe" "$want" "$dir" $resize; then
    echo "screen ${screen}: window ${want}${resize:+ (resized)}, grab equals the X server's picture"
  else
    echo "screen ${screen}: FAILED"; failed=1
  fi
done
exit $failed
