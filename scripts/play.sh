#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it. A publisher service that this script starts
# for the game is stopped when the game exits; one that was already running is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
# --web: the browser build instead, served at /play/ (scripts/play-web.sh).
if [ "${1:-}" = "--web" ]; then
  shift
  exec bash scripts/play-web.sh "$@"
fi
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target topbins
# The game asks the local service where the player is (GET /json/), not an outside geolocation
# service, unless the player's own settings file (in the data folder, or --settings) says otherwise.
game_args=()
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/topbins"
own_settings=0
prev=""
for a in "$@"; do
  case "$a" in
    --settings | --settings=*) own_settings=1 ;;
    --data-dir=*) data_dir="${a#--data-dir=}" ;;
  esac
  [ "$prev" = "--data-dir" ] && data_dir="$a"
  prev="$a"
done
if [ "$own_settings" = 0 ] && [ ! -f "$data_dir/settings.json" ]; then
  printf '{"geolocation_url": "http://127.0.0.1:8080/"}\n' >build/play-settings.json
  game_args=(--settings build/play-settings.json)
fi
TOPBINS_PUBLISHER_PID=""
if [ -f scripts/play-services.sh ]; then
  # shellcheck disable=SC1091
  source scripts/play-services.sh
fi
if [ -z "$TOPBINS_PUBLISHER_PID" ]; then
  exec ./build/topbins "${game_args[@]}" "$@"
fi

_stop_publisher() {
  local pid=$TOPBINS_PUBLISHER_PID
  TOPBINS_PUBLISHER_PID=""
  [ -n "$pid" ] || return 0
  # Only the service started above: the process id must still name it.
  if ! tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q "topbins-publisher serve"; then return 0; fi
  kill -TERM "$pid" 2>/dev/null || return 0
  # It finishes the requests in flight and writes its counters; give it a few seconds.
  local _
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || { echo "play: publisher service stopped"; return 0; }
    sleep 0.1
  done
  echo "play: the publisher service (pid $pid) did not stop within 5 s; stopping it hard"
  kill -KILL "$pid" 2>/dev/null || true
}
trap _stop_publisher EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
status=0
./build/topbins "${game_args[@]}" "$@" || status=$?
exit "$status"
