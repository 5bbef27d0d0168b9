#!/usr/bin/env bash
# Builds the game as a web page: scripts/build-web.sh [BUILD_DIR] (default build-web).
# 1. the web build's libraries (scripts/web-deps.sh, cached outside the clone);
# 2. the sounds and the page's icons, made by the native generators in BUILD_DIR/native;
# 3. the page, configured with emcmake in BUILD_DIR.
# The last line of output is the page's folder (index.html, sw.js, manifest.webmanifest, icons,
# topbins.<version>.js, .wasm and .data; version.txt holds the version).
# TOPBINS_WERROR=ON makes a warning in our code fail the build, as in CI.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-web}
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)
JOBS=${TOPBINS_JOBS:-$(nproc)}
# Debian's emscripten finds Debian's acorn only through NODE_PATH when the machine's node is not Debian's.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

PREFIX=$(bash scripts/web-deps.sh | tail -n 1)
[ -f "$PREFIX/lib/cmake/TopBinsWebDeps.cmake" ] || { echo "build-web: no web libraries in $PREFIX" >&2; exit 1; }

# The sound generator is a native program: it runs at build time on this machine.
cmake -S . -B "$BUILD/native" -DCMAKE_BUILD_TYPE=Release -DTOPBINS_WITH_PUBLISHER=OFF >/dev/null
cmake --build "$BUILD/native" --target topbins_sounds topbins_icon -j "$JOBS" >/dev/null
"$BUILD/native/tools/topbins_icon" --web "$BUILD/native/web-icons"

emcmake cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release \
  -DTOPBINS_WEB_DEPS="$PREFIX" -DTOPBINS_WEB_SOUNDS="$BUILD/native/sounds" -DTOPBINS_WEB_ICONS="$BUILD/native/web-icons" -DTOPBINS_WERROR="${TOPBINS_WERROR:-OFF}" >/dev/null
cmake --build "$BUILD" -j "$JOBS"
version=$(cat "$BUILD/web/version.txt" 2>/dev/null || true)
[ -n "$version" ] || { echo "build-web: $BUILD/web/version.txt was not made" >&2; exit 1; }
for f in index.html sw.js manifest.webmanifest icon-192.png icon-512.png icon-maskable-512.png \
  "topbins.$version.js" "topbins.$version.wasm" "topbins.$version.data"; do
  [ -s "$BUILD/web/$f" ] || { echo "build-web: $BUILD/web/$f was not made" >&2; exit 1; }
done
echo "$BUILD/web"
