#!/usr/bin/env bash
# Builds the demo (only the gravelux program and its data files, optimised) and starts
# it in a window. Arguments go to the demo: --unpaced draws flat out instead of one
# frame a display refresh.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target gravelux
exec build/default/gravelux "$@"
