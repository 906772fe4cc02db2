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

# The X server's picture of window ID in FILE. On a loaded machine one picture can take many
# seconds; the limit only ends an import that waits in vain for a window closed meanwhile.
window_picture() {
  timeout 60 import -window "$1" "$2" 2>/dev/null
}

# Waits for process PID (a child of this shell) to end and returns its exit status; after LIMIT
# seconds it says so, kills the process and returns 124.
wait_for_end() {
  local pid=$1 limit=$2 deadline=$((SECONDS + $2))
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "the program did not end within $limit s"
      kill -KILL "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      return 124
    fi
    sleep 0.1
  done
  wait "$pid"
}
