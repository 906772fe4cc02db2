#!/usr/bin/env bash
# The sanitizer run's suppression file must not hide the project's own leaks: the probe, which
# leaks from its own function, has to fail with a LeakSanitizer report that names that function.
#   leak_probe_test.sh <probe program> <suppression file>
set -uo pipefail
probe=$1
suppressions=$2
[ -r "$suppressions" ] || { echo "no suppression file at $suppressions"; exit 1; }
out=$(ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1:abort_on_error=0" LSAN_OPTIONS="suppressions=$suppressions" "$probe" 2>&1)
code=$?
if [ "$code" -eq 0 ]; then
  echo "the probe's leak was not reported (exit 0):"
  echo "$out"
  exit 1
fi
for wanted in "ERROR: LeakSanitizer: detected memory leaks" "4096 byte(s)" "vlk_leak_on_purpose"; do
  if ! grep -qF "$wanted" <<<"$out"; then
    echo "the report lacks '$wanted':"
    echo "$out"
    exit 1
  fi
done
echo "the leak was reported (exit $code)"
