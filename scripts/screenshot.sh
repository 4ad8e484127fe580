#!/usr/bin/env bash
# Takes a screenshot of the running demo in a virtual X display.
#   scripts/screenshot.sh OUT.png [KEY...]
# The keys are sent to the demo window with xdotool before the picture is taken
# (F1 and F2 open the soft-key pop-ups; Up, Down and Return choose in them), for
# example: scripts/screenshot.sh set2.png F2 Down Down Down Down Return
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: scripts/screenshot.sh OUT.png [KEY...]}
shift
out=$(realpath -m "$out")

scripts/setup.sh xvfb xdotool imagemagick
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 480x640x24 >/dev/null 2>&1 &
xvfb=$!
demo=
cleanup() {
  [[ -n "$demo" ]] && kill "$demo" 2>/dev/null
  kill "$xvfb" 2>/dev/null
}
trap cleanup EXIT
export DISPLAY=$display
sleep 1
build/default/gravelux &
demo=$!
sleep 2
window=$(xdotool search --sync --pid "$demo" | head -n 1)
for key in "$@"; do
  xdotool key --window "$window" "$key"
  sleep 0.3
done
sleep 1.5
import -window root "$out"
echo "screenshot: $out"
