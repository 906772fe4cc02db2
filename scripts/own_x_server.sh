#!/usr/bin/env bash
# Runs a command on a virtual X server of its own. Xvfb picks a free display number itself
# (-displayfd) and writes it once it accepts clients, so runs started at the same moment never
# share one: `xvfb-run -a` probes for a free number first, and two runs at once can take the same
# number, after which one of them loses its server in the middle of its test.
#   scripts/own_x_server.sh <width>x<height>x<depth> <command> [arguments]
# The server admits only clients that show the cookie made for this run: the command gets DISPLAY
# and XAUTHORITY for it (whatever the caller's were), and before it starts the server must answer
# with that cookie on the number it wrote, so a command never talks to another run's server.
# The server does not reset when its last client leaves (-noreset): a reset drops every client
# still in its connection setup, so a program connecting while a short-lived tool such as xprop
# or xdotool disconnects would find the display gone.
# Exit: the command's; 77 when Xvfb, xauth or xdpyinfo is not installed; 1 when the server does
# not start or does not answer as its own.
set -euo pipefail
screen=$1
shift
for tool in Xvfb xauth xdpyinfo; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
dir=$(mktemp -d)
# The cookie, under the wildcard address and no display number: the server loads every entry of
# its file, and the clients' look-up takes this one for whatever number the server picks.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
: >"$dir/auth"
echo "ffff 0000  0000  0012 $(printf 'MIT-MAGIC-COOKIE-1' | od -An -tx1 | tr -d ' \n') 0010 $cookie" |
  xauth -f "$dir/auth" nmerge -
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset -auth "$dir/auth" 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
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
export DISPLAY=":$number" XAUTHORITY="$dir/auth"
if ! answer=$(xdpyinfo 2>&1 >/dev/null); then
  echo "the virtual X server (pid $xvfb) does not answer with its cookie on display $DISPLAY: $answer"
  if kill -0 "$xvfb" 2>/dev/null; then echo "its log:"; else echo "it has ended; its log:"; fi
  cat "$dir/xvfb.log"
  exit 1
fi
status=0
"$@" || status=$?
exit "$status"
