#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer build, and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
jobs=$(nproc)
status=0
for kind in default asan; do
  scripts/build.sh "$kind"
  echo "== tests: $kind build"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir "build/$kind" -j "$jobs" --output-on-failure || status=1
  else
    ctest --test-dir "build/$kind" -j "$jobs" --output-on-failure || status=1
  fi
done
exit $status
