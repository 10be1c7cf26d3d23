#!/usr/bin/env bash
# Encodes the MP3 fixtures once (the encoder is used for encoding only) and leaves them in
# tests/sound/mp3/fixtures/, where they are committed so that the tests need no encoder:
#   cmake --build build/default --target mp3fixtures && tools/mp3fixtures/encode.sh build/default
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/default}
# The encoder is needed only here, so it is installed here rather than by scripts/setup.sh.
if ! command -v lame >/dev/null; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq lame
fi
out=tests/sound/mp3/fixtures
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/tools/mp3fixtures/mp3fixtures" "$tmp" | while read -r name rate channels args; do
  khz=$(awk "BEGIN { printf \"%g\", $rate / 1000 }")
  mode=()
  if [ "$channels" = 1 ]; then mode=(-m m); fi
  # shellcheck disable=SC2086
  lame --quiet -r -s "$khz" --bitwidth 16 --signed --little-endian "${mode[@]}" --resample "$khz" \
       $args "$tmp/$name.raw" "$out/$name.mp3"
done
ls -l "$out"
du -ch "$out"/*.mp3 | tail -1
