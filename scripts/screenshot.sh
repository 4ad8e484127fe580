#!/usr/bin/env bash
# Takes a screenshot of the demo in a virtual X display of its own.
#   scripts/screenshot.sh OUT.png [KEY...]
# The keys are sent to the demo window with xdotool before the picture is taken
# (F1 and F2 open the soft-key pop-ups; Up, Down and Return choose in them), for
# example: scripts/screenshot.sh set2.png F2 Down Down Down Down Return
# Every wait is bounded; the virtual display and the demo it started are ended on
# success, failure and Ctrl+C alike. A demo running on another display is no obstacle:
# each display is a device of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: scripts/screenshot.sh OUT.png [KEY...]}
shift
out=$(realpath -m "$out")

scripts/setup.sh xvfb xdotool imagemagick
cmake --preset default >/dev/null
cmake --build --preset default --target gravelux >/dev/null

fail() {
  echo "screenshot: $*" >&2
  exit 1
}

# Ends a child: asked first, killed when it has not gone within two seconds.
running() {
  [[ -r /proc/$1/stat ]] && [[ $(cut -d ' ' -f 3 "/proc/$1/stat") != Z ]]
}
stop() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 40); do
    running "$1" || break
    sleep 0.05
  done
  kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

work=$(mktemp -d)
xvfb=
demo=
cleanup() {
  set +e
  [[ -n "$demo" ]] && stop "$demo"
  [[ -n "$xvfb" ]] && stop "$xvfb"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 480x640x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  running "$xvfb" || break
  sleep 0.1
done
[[ -s "$work/display" ]] || fail "the virtual X display did not start within 10 s: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n 1 "$work/display")

build/default/gravelux 2>"$work/demo.log" &
demo=$!
window=
for _ in $(seq 150); do
  window=$(xdotool search --pid "$demo" 2>/dev/null | head -n 1 || true)
  [[ -n "$window" ]] && break
  running "$demo" || fail "the demo ended before its window appeared: $(cat "$work/demo.log")"
  sleep 0.1
done
[[ -n "$window" ]] || fail "the demo's window did not appear on $DISPLAY within 15 s"
sleep 1  # the first frames
for key in "$@"; do
  xdotool key --window "$window" "$key" || fail "could not send the key $key"
  sleep 0.3
done
sleep 1
running "$demo" || fail "the demo ended before the picture: $(cat "$work/demo.log")"
timeout 20 import -window root "$out" || fail "no picture taken of $DISPLAY within 20 s"
echo "screenshot: $out"
