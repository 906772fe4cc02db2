#!/usr/bin/env bash
# scripts/own_x_server.sh: the command gets a display and a cookie of its own whatever the
# caller's environment says, clients without the cookie are refused, what a client leaves on the
# server outlasts it (the server never resets), two runs at once get two servers, and a server
# that does not start or is not its own is reported before the command runs.
#   own_x_server_test.sh            (exit 77: Xvfb, xauth, xdpyinfo or xprop missing, skipped)
set -euo pipefail
own=$(cd "$(dirname "$0")/../../../.." && pwd)/scripts/own_x_server.sh
for tool in Xvfb xauth xdpyinfo xprop; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# Its own display and cookie, whatever DISPLAY and XAUTHORITY the caller had.
out=$(DISPLAY=:4095 XAUTHORITY="$work/none" bash "$own" 640x480x24 \
  bash -c 'echo "$DISPLAY $XAUTHORITY"; xdpyinfo | grep -c "^name of display"' 2>&1) || fail "own display: exit $?: $out"
read -r display auth <<<"$out"
[ "$display" != :4095 ] && [ "$auth" != "$work/none" ] && [ "$(tail -n 1 <<<"$out")" = 1 ] ||
  fail "the command ran with display $display and cookie file $auth: $out"

# A client without the cookie is refused; one with it is let in.
out=$(bash "$own" 640x480x24 bash -c 'XAUTHORITY=/dev/null xdpyinfo >/dev/null 2>&1 && echo admitted; xdpyinfo >/dev/null && echo own' 2>&1) ||
  fail "cookie: exit $?: $out"
[ "$out" = own ] || fail "a client without the cookie and one with it: expected only \"own\", got: $out"

# A property set by one short-lived client is still there for the next: the server does not reset
# when its last client leaves (a reset would also drop a client connecting at that moment).
out=$(bash "$own" 640x480x24 bash -c 'xprop -root -f VELKOR_TEST_MARK 8s -set VELKOR_TEST_MARK kept
  xprop -root VELKOR_TEST_MARK' 2>&1) || fail "no reset: exit $?: $out"
grep -qx 'VELKOR_TEST_MARK(STRING) = "kept"' <<<"$out" || fail "after its client left, the server shows: $out"

# Two runs at once: each waits until the other has written its display, so both servers are up.
pids=()
for run in a b; do
  other=$([ "$run" = a ] && echo b || echo a)
  bash "$own" 640x480x24 bash -c "echo \"\$DISPLAY\" >'$work/$run.tmp' && mv '$work/$run.tmp' '$work/$run'
    for _ in \$(seq 1 200); do [ -e '$work/$other' ] && exit 0; sleep 0.1; done; exit 1" >"$work/$run.out" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || fail "two runs at once: $(cat "$work/a.out" "$work/b.out")"
done
[ -s "$work/a" ] && [ "$(cat "$work/a")" != "$(cat "$work/b")" ] ||
  fail "two runs at once got displays $(cat "$work/a" 2>/dev/null) and $(cat "$work/b" 2>/dev/null)"

# A server that does not start: exit 1 with its log, and the command never runs.
status=0
out=$(bash "$own" 0x0x0 touch "$work/ran" 2>&1) || status=$?
[ "$status" = 1 ] && grep -q '^the virtual X server did not start' <<<"$out" && [ ! -e "$work/ran" ] ||
  fail "a screen of 0x0x0: exit $status, command ran: $([ -e "$work/ran" ] && echo yes || echo no): $out"

# A number that is another server's (here a stand-in for Xvfb writes the number of a running
# server that has another cookie): exit 1, said so, and the command never runs.
mkdir "$work/bin"
cat >"$work/bin/Xvfb" <<'STAND_IN'
#!/usr/bin/env bash
echo "$VELKOR_FOREIGN_NUMBER" >&3
exec 3>&-
exec sleep 600
STAND_IN
chmod +x "$work/bin/Xvfb"
status=0
out=$(bash "$own" 640x480x24 bash -c 'VELKOR_FOREIGN_NUMBER=${DISPLAY#:} PATH="$0:$PATH" bash "$1" 640x480x24 touch "$2"' \
  "$work/bin" "$own" "$work/ran" 2>&1) || status=$?
[ "$status" = 1 ] && grep -q '^the virtual X server (pid [0-9]*) does not answer with its cookie on display :[0-9]*' <<<"$out" &&
  [ ! -e "$work/ran" ] || fail "another server's number: exit $status, command ran: $([ -e "$work/ran" ] && echo yes || echo no): $out"

[ "$failed" = 0 ] && echo "own display and cookie; strangers refused; no reset; two runs, two servers; failures reported"
exit "$failed"
