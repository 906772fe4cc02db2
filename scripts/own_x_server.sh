#!/usr/bin/env bash
# Runs a command on a virtual X server of its own. Xvfb picks a free display number itself
# (-displayfd) and writes it once it accepts clients, so runs started at the same moment never
# share one: `xvfb-run -a` probes for a free number first, and two runs at once can take the same
# number, after which one of them loses its server in the middle of its test.
#   scripts/own_x_server.sh <width>x<height>x<depth> <command> [arguments]
# Exit: the command's; 77 when Xvfb is not installed; 1 when the server does not start.
set -euo pipefail
screen=$1
shift
command -v Xvfb >/dev/null 2>&1 || { echo "skipped: Xvfb is not installed"; exit 77; }
dir=$(mktemp -d)
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
number=
read -r number <"$dir/display" || true
if [ -z "$number" ]; then
  echo "the virtual X server did not start:"
  cat "$dir/xvfb.log"
  exit 1
fi
status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"
