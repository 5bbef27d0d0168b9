# Sourced by scripts/test.sh before the builds: starts a private PostgreSQL server for the
# publisher service's tests and exports TOPBINS_TEST_PG=postgresql://... for them. When it cannot,
# it says why, leaves the variable unset (the PostgreSQL tests then skip with that reason) and
# never fails the caller. The server stops when the calling shell exits.
# shellcheck shell=bash

_topbins_pg_start() {
  local bindir="" d
  for d in /usr/lib/postgresql/*/bin; do
    if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then bindir=$d; fi
  done
  if [ -z "$bindir" ]; then
    echo "test-services: PostgreSQL server programs not found under /usr/lib/postgresql (package postgresql)"
    return 1
  fi

  # PostgreSQL refuses to run as root: run it as the postgres user then.
  local -a as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    if ! id postgres >/dev/null 2>&1; then
      echo "test-services: running as root and there is no postgres user to run the server as"
      return 1
    fi
    if command -v runuser >/dev/null 2>&1; then
      as_user=(runuser -u postgres --)
    elif command -v setpriv >/dev/null 2>&1; then
      as_user=(setpriv --reuid=postgres --regid=postgres --init-groups --)
    else
      echo "test-services: running as root and neither runuser nor setpriv is there"
      return 1
    fi
  fi

  local dir
  if ! dir=$(mktemp -d "${TMPDIR:-/tmp}/topbins-pg.XXXXXX"); then
    echo "test-services: cannot make a temporary folder"
    return 1
  fi
  TOPBINS_PG_DIR=$dir
  if [ ${#as_user[@]} -gt 0 ] && ! chown postgres: "$dir"; then
    echo "test-services: cannot hand $dir to the postgres user"
    return 1
  fi
  chmod 700 "$dir" || true

  if ! "${as_user[@]}" "$bindir/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --no-locale \
      >"$dir/initdb.log" 2>&1; then
    echo "test-services: initdb failed:"
    tail -n 5 "$dir/initdb.log" || true
    return 1
  fi

  # A free port: try a few from a random start; pg_ctl fails fast when the port is taken.
  local port tries=0 started=0
  port=$(( 20000 + RANDOM % 20000 ))
  while [ $tries -lt 10 ]; do
    if "${as_user[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
        -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$dir -c fsync=off -c max_connections=400" \
        start >/dev/null 2>&1; then
      started=1
      break
    fi
    port=$(( port + 1 + RANDOM % 100 ))
    tries=$(( tries + 1 ))
  done
  if [ $started -ne 1 ]; then
    echo "test-services: the PostgreSQL server did not start:"
    tail -n 5 "$dir/server.log" 2>/dev/null || true
    return 1
  fi
  TOPBINS_PG_CTL=("${as_user[@]}" "$bindir/pg_ctl" -D "$dir/data" -m fast -w -t 20 stop)

  if ! "${as_user[@]}" "$bindir/createdb" -h 127.0.0.1 -p "$port" -U postgres topbins_test >/dev/null 2>&1 &&
     ! "${as_user[@]}" "$bindir/psql" -h 127.0.0.1 -p "$port" -U postgres -c "CREATE DATABASE topbins_test" \
       >/dev/null 2>&1; then
    echo "test-services: cannot create the test database"
    return 1
  fi
  export TOPBINS_TEST_PG="postgresql://postgres@127.0.0.1:$port/topbins_test"
  echo "test-services: PostgreSQL $("$bindir/postgres" --version 2>/dev/null | awk '{print $3}') on 127.0.0.1:$port for the publisher tests"

  # Stop it when this shell ends, even if a later trap replaces ours: a watcher outlives the
  # shell by at most a second.
  local shell_pid=$$
  (
    trap '' INT TERM HUP
    while kill -0 "$shell_pid" 2>/dev/null; do sleep 1; done
    "${TOPBINS_PG_CTL[@]}" >/dev/null 2>&1 || true
    rm -rf "$dir"
  ) </dev/null >/dev/null 2>&1 &
  disown 2>/dev/null || true
  return 0
}

_topbins_pg_stop() {
  if [ -n "${TOPBINS_PG_CTL+x}" ]; then
    "${TOPBINS_PG_CTL[@]}" >/dev/null 2>&1 || true
    unset TOPBINS_PG_CTL
  fi
  if [ -n "${TOPBINS_PG_DIR:-}" ]; then rm -rf "$TOPBINS_PG_DIR" || true; fi
}

unset TOPBINS_TEST_PG
if [ -n "${TOPBINS_TEST_PG_URL:-}" ]; then
  # A server of the developer's own: use it as it is.
  export TOPBINS_TEST_PG="$TOPBINS_TEST_PG_URL"
  echo "test-services: using TOPBINS_TEST_PG_URL for the publisher's PostgreSQL tests"
elif ! _topbins_pg_start; then
  echo "test-services: the publisher's PostgreSQL tests will be skipped"
  unset TOPBINS_TEST_PG
  _topbins_pg_stop
else
  # Chain onto whatever EXIT trap the shell has.
  _topbins_prev_exit_trap=$(trap -p EXIT | sed -E "s/^trap -- '(.*)' EXIT$/\1/")
  # shellcheck disable=SC2064
  trap "_topbins_pg_stop; ${_topbins_prev_exit_trap:-:}" EXIT
fi
true
