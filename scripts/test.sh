#!/usr/bin/env bash
# Builds every test under AddressSanitizer and UndefinedBehaviorSanitizer and runs
# them headless, then the plain halves of the codecs and pixel passes with the suites
# that check them (the plain preset). Extra arguments go to ctest (for example
# -R FixedMath).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --web
cmake --preset asan >/dev/null
cmake --build --preset asan
# The browser edition for the page test (label web), with the generators and data
# files of the build above.
cmake --preset web -DGRAVELUX_HOST_BUILD="$PWD/build/asan" >/dev/null
cmake --build --preset web
cmake --preset plain >/dev/null
cmake --build --preset plain
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --preset asan -j "$(nproc)" "$@"
ctest --preset plain -j "$(nproc)" "$@"
