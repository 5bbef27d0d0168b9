# Sourced by scripts/play.sh after the game is built: starts the publisher's service in the
# background on 127.0.0.1:8080 with the sample catalog, unless something already answers there,
# so that the game's ads status, geolocation, cross-promotion and house ads work out of the box
# (this machine's own address is placed in Europe). A service it starts
# is named in TOPBINS_PUBLISHER_PID.
# It never stops the game from starting: on any trouble it says why and returns.
# shellcheck shell=bash

_topbins_publisher_answers() {
  # A health check over bash's own /dev/tcp: no curl needed.
  local reply=""
  if exec 9<>/dev/tcp/127.0.0.1/8080; then
    printf 'GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&9 || true
    reply=$(timeout 2 cat <&9 || true)
    exec 9>&- 9<&- || true
  fi 2>/dev/null
  [[ "$reply" == "HTTP/1.1 200"* ]]
}

_topbins_publisher_start() {
  if _topbins_publisher_answers; then
    echo "play-services: a publisher service already answers on 127.0.0.1:8080"
    return 0
  fi
  if ! cmake --build build -j "$(nproc)" --target topbins-publisher >/dev/null; then
    echo "play-services: could not build topbins-publisher; the game plays with ads off"
    return 1
  fi
  local data="${XDG_DATA_HOME:-$HOME/.local/share}/topbins/publisher"
  if ! mkdir -p "$data"; then
    echo "play-services: cannot make $data; the game plays with ads off"
    return 1
  fi
  local db="sqlite:$data/publisher.db"
  # The sample catalog goes in once; later changes made with `topbins-publisher app ...` stay.
  if [ ! -f "$data/publisher.db" ]; then
    if ! ./build/src/publisher/topbins-publisher import assets/publisher/catalog.json --db "$db" >/dev/null; then
      echo "play-services: could not import the sample catalog; the game plays with ads off"
      return 1
    fi
  fi
  # The daily runs are verified by the game built beside it.
  ./build/src/publisher/topbins-publisher serve --listen 127.0.0.1:8080 --content "$PWD/assets/publisher" \
    --db "$db" --access-log "$data/access.log" --geo-private Europe --verifier "$PWD/build/topbins" \
    </dev/null >>"$data/service.log" 2>&1 &
  local pid=$!
  disown "$pid" 2>/dev/null || true
  # play.sh stops what it started here when the game exits; a service found running is left alone.
  TOPBINS_PUBLISHER_PID=$pid
  local _
  for _ in $(seq 1 50); do
    if _topbins_publisher_answers; then
      echo "play-services: publisher service on http://127.0.0.1:8080/ (pid $pid, data in $data)"
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "play-services: the publisher service did not come up (see $data/service.log); the game plays with ads off"
  return 1
}

_topbins_publisher_start || true
