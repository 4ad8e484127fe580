#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent and quiet
# when everything is present.
#
#   scripts/setup.sh [--web] [PACKAGE...]
#
# --web adds the browser edition's compiler and the browser tests (emscripten,
# chromium and the tests' npm packages), which the desktop demo does not need.
# Extra packages may be named (the benchmark, fuzzing and screenshot scripts pass
# their own).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

web=0
if [[ "${1:-}" == --web ]]; then
  web=1
  shift
fi

packages=(
  g++ cmake ninja-build pkg-config
  googletest libgtest-dev libbenchmark-dev libcli11-dev libpng-dev libjpeg-dev
  libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core
  "$@"
)
[[ $web -eq 1 ]] && packages+=(emscripten chromium)

# The browser tests drive Chromium through puppeteer-core, at the version that
# tests/web/package-lock.json pins (it downloads no browser of its own).
web_test_modules() {
  [[ $web -eq 1 ]] || return 0
  local dir=$root/tests/web
  if [[ -f $dir/node_modules/.package-lock.json &&
        $dir/node_modules/.package-lock.json -nt $dir/package-lock.json ]]; then
    return 0
  fi
  if ! command -v npm >/dev/null 2>&1; then
    echo "gravelux set-up: the browser tests need Node.js and npm" >&2
    exit 1
  fi
  echo "gravelux set-up: installing the browser tests' npm packages" >&2
  npm ci --prefix "$dir" --no-audit --no-fund --loglevel=error >/dev/null
}

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if [[ ${#missing[@]} -eq 0 ]]; then
  web_test_modules
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  run=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  run=(sudo -n)
else
  echo "gravelux set-up: these Debian packages are missing: ${missing[*]}" >&2
  echo "Install them as root: apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "gravelux set-up: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq >/dev/null
"${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
web_test_modules
