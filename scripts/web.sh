#!/usr/bin/env bash
# Builds the browser edition of the demo into build/web (index.html, gravelux.js,
# gravelux.wasm and the data package gravelux.data) and serves it on 127.0.0.1.
#
#   scripts/web.sh            # build, then serve on port 8080 (PORT=... for another)
#   scripts/web.sh --build    # only build
#
# The browser build takes its generated sources and data files from the native
# build in build/default, which is brought up to date first.
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
case "${1:-}" in
  --build) build_only=1 ;;
  "") ;;
  *) echo "usage: scripts/web.sh [--build]" >&2; exit 2 ;;
esac

scripts/setup.sh --web
cmake --preset default >/dev/null
cmake --build --preset default --target teapotgen datafiles fontfile shell_glyph_atlas
cmake --preset web >/dev/null
cmake --build --preset web
if [[ $build_only -eq 1 ]]; then
  echo "web: built build/web"
  exit 0
fi

port=${PORT:-8080}
echo "web: the demo is at http://127.0.0.1:$port/ (Ctrl-C stops the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory build/web "$port"
