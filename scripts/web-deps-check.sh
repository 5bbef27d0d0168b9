#!/usr/bin/env bash
# Proves the web build's libraries work: links a small program against every target of the prefix that
# scripts/web-deps.sh builds, serves the page from a local static server and runs it in headless Chromium,
# whose console must show every step OK. Exit 0 when all passed.
#   scripts/web-deps-check.sh [--keep]   (--keep leaves the build folder and the browser log)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
JOBS=${TOPBINS_JOBS:-$(nproc)}
KEEP=0
[ "${1:-}" = "--keep" ] && KEEP=1

log() { echo "web-deps-check: $*" >&2; }

for tool in emcmake chromium python3; do
  command -v "$tool" >/dev/null 2>&1 || { log "$tool not found; run scripts/setup.sh"; exit 1; }
done

PREFIX=$(bash "$ROOT/scripts/web-deps.sh" | tail -n1)
[ -f "$PREFIX/lib/cmake/TopBinsWebDeps.cmake" ] || { log "no finished prefix at '$PREFIX'"; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/topbins-web-deps-check.XXXXXX")
SERVER_PID=""
BROWSER_PID=""
# Stops the browser and the server this script started; their exit status is not the check's.
cleanup() {
  if [ -n "$BROWSER_PID" ]; then kill "$BROWSER_PID" 2>/dev/null || true; wait "$BROWSER_PID" 2>/dev/null || true; fi
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  if [ "$KEEP" = 1 ]; then log "kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

start=$SECONDS
# Unoptimised: the check is about linking and running, and compiles fastest so.
emcmake cmake -S "$ROOT/scripts/web-deps-check" -B "$WORK/build" -DCMAKE_BUILD_TYPE= \
  -DTOPBINS_WEB_DEPS_PREFIX="$PREFIX" -DTOPBINS_FONT="$ROOT/assets/fonts/DejaVuSans.ttf" >"$WORK/build.log" 2>&1 &&
  cmake --build "$WORK/build" -j "$JOBS" >>"$WORK/build.log" 2>&1 ||
  { cat "$WORK/build.log" >&2; log "the check program did not build"; exit 1; }
log "built in $((SECONDS - start)) s"

# A static server on a free port of the loopback; it prints the port it took.
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$WORK/build" >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/.* port \([0-9][0-9]*\).*/\1/p' "$WORK/server.log" | head -n1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$WORK/server.log" >&2; log "the static server did not start"; exit 1; }

# Sound may start without a tap here (a player's first tap allows it in the game), so the WAV really plays.
flags=(--headless=new --use-angle=swiftshader --enable-unsafe-swiftshader --disable-gpu-sandbox --no-first-run
  --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$WORK/profile"
  --autoplay-policy=no-user-gesture-required --enable-logging=stderr --v=0)
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
chromium "${flags[@]}" "http://127.0.0.1:$port/web-deps-check.html" >"$WORK/browser.log" 2>&1 &
BROWSER_PID=$!

# The program's output reaches the browser's console, which Chromium logs on its standard error.
for _ in $(seq 600); do
  grep -Eq 'web-deps-check: (done|aborted)' "$WORK/browser.log" && break
  kill -0 "$BROWSER_PID" 2>/dev/null || break
  sleep 0.1
done
lines=$(grep -o '"web-deps-check: [^"]*"' "$WORK/browser.log" | tr -d '"' || true)
[ -n "$lines" ] && echo "$lines"
if ! grep -q '^web-deps-check: done' <<<"$lines"; then
  tail -n 30 "$WORK/browser.log" >&2
  log "the page did not finish (aborted, the browser stopped, or 60 s passed)"
  exit 1
fi
expected=(sdl gles3 ttf mixer bullet sqlite3 headers wav-played)
failed=0
for s in "${expected[@]}"; do
  grep -qx "web-deps-check: $s OK" <<<"$lines" || { log "step $s did not print OK"; failed=1; }
done
grep -qx 'web-deps-check: done 0 failed' <<<"$lines" || failed=1
if [ "$failed" -ne 0 ]; then log "FAILED"; exit 1; fi
log "all steps OK in $((SECONDS - start)) s"
