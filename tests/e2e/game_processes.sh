# Sourced by the scripts that run the game under a virtual X display: the program and the
# data-tree builder by absolute path, a scratch folder removed at the end together with
# every process recorded in `pids`, the failure report, and whether a process still runs.
#   . game_processes.sh PROGRAM DATATREE_BUILDER
set -uo pipefail
program=$(realpath "$1")
builder=$(realpath "$2")
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do { kill -KILL "$p" && wait "$p"; } 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
# True while the process runs (an ended child waiting to be reaped does not).
running() { [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null || echo Z)" != Z ]; }
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped"; exit 0; }
