# shellcheck shell=bash
# Shared by the test scripts that run a program on a virtual X server. Sourced, not run.

# Exit 77 unless the tools named are installed.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
  done
}

# `work`: a scratch folder removed at the end.
scratch_work() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# The X id of the first visible window whose title matches PATTERN, once it is mapped; empty when
# process PID ended first or after 60 s. Polls: one `xdotool search` can fail on its own when a
# window it looks at is destroyed during the search (SDL makes and drops helper windows at start).
find_window() {
  local pattern=$1 pid=$2 id deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.2
  done
}
