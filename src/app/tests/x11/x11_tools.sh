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
