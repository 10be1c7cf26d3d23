#!/usr/bin/env bash
# Counts the instructions of benchmark cases under callgrind, with collection switched on only
# inside the measured work (zr_measured_work of bench/instructions.h), and prints instructions
# per unit of work.
#   scripts/instructions.sh [-b BUILD] [PROGRAM [CASE...]]
# PROGRAM is a benchmark program's name (bench_tracker) or path; without cases it counts every
# case the program lists, without a program every case of the programs that have them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
if [ "${1:-}" = "-b" ]; then
  build=$2
  shift 2
fi
command -v valgrind >/dev/null || { echo "valgrind is missing: run scripts/setup.sh" >&2; exit 1; }

find_program() {
  if [ -x "$1" ]; then echo "$1"; return; fi
  local p
  p=$(find "$build/bench" -type f -name "$1" -perm -u+x 2>/dev/null | head -n 1)
  [ -n "$p" ] || { echo "no benchmark program $1 in $build (build it first)" >&2; exit 1; }
  echo "$p"
}

count() {  # program case
  local out units unit ir
  out=$(mktemp -d)
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect=zr_measured_work \
    --callgrind-out-file="$out/cg.out" "$1" --instructions "$2" >"$out/stdout" 2>"$out/stderr" ||
    { cat "$out/stderr" >&2; rm -rf "$out"; return 1; }
  read -r _ units unit <<<"$(grep '^units ' "$out/stdout")"
  ir=$(awk '/^summary:/ {print $2}' "$out/cg.out")
  rm -rf "$out"
  awk -v c="$2" -v ir="$ir" -v n="$units" -v u="$unit" \
    'BEGIN { printf "%-28s %14d instructions  %14.2f per %s\n", c, ir, ir / n, u }'
}

programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  programs=(bench_tracker bench_level_view bench_display_present bench_mp3)
fi
program=$(find_program "${programs[0]}")
if [ $# -ge 2 ]; then
  for c in "${@:2}"; do count "$program" "$c"; done
  exit 0
fi
for p in "${programs[@]}"; do
  program=$(find_program "$p")
  for c in $("$program" --instructions); do count "$program" "$c"; done
done
