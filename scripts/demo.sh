#!/usr/bin/env bash
# Builds the optimised program and starts the demo in a window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
if [[ ! -x build/default/gravelux ]]; then
  echo "gravelux: nothing to run yet: the demo executable is not built by this version." >&2
  exit 1
fi
exec build/default/gravelux "$@"
