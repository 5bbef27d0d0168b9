#!/usr/bin/env bash
# The deployment test: the repository's nginx front (deploy/nginx/topbins.conf) before two
# topbins-publisher processes started from the repository's configuration file, on one private
# PostgreSQL database, everything on loopback in a temporary folder. Under wrk's load of 256
# connections one service process is killed with kill -9 while clients report clicks, each with an
# identifier of its own; then every click answered "OK" must be in the database exactly once (no
# click at all twice), the other process must go on answering, and the ads-status throughput with
# two processes is reported against the one left.
# Usage: scripts/deploy-test.sh [BUILD_DIR]   (default: build; needs nginx, wrk, curl, psql)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
build=$(cd "${1:-build}" && pwd)
pub=$build/src/publisher/topbins-publisher
clicker=$build/tests/deploy/deploy_clicker
CONNECTIONS=256
SECONDS_EACH=3
CLICK_APPS=8000

fail() {
  echo "deploy-test: FAIL: $*" >&2
  exit 1
}
for tool in nginx:nginx wrk:wrk curl:curl psql:postgresql-client; do
  command -v "${tool%%:*}" >/dev/null 2>&1 || fail "${tool%%:*} is missing (package ${tool#*:}; scripts/setup.sh installs it)"
done
[ -x "$pub" ] && [ -x "$clicker" ] || fail "build $build first (topbins-publisher and deploy_clicker)"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/topbins-deploy.XXXXXX")
chmod 755 "$tmp"
pids=()
db_made=""
nginx_pid=""
cleanup() {
  local p
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  # nginx's master stops its workers on SIGTERM.
  if [ -n "$nginx_pid" ]; then kill -TERM "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  if [ -n "$db_made" ]; then psql -q "$admin_url" -c "DROP DATABASE IF EXISTS $db_made" >/dev/null 2>&1 || true; fi
  if [ -n "${TOPBINS_DEPLOY_KEEP:-}" ]; then echo "deploy-test: kept $tmp"; else rm -rf "$tmp"; fi
}
trap cleanup EXIT

# The private PostgreSQL server: the one scripts/test.sh started, else one of our own, in the
# same way; the test gets a database of its own on it.
if [ -z "${TOPBINS_TEST_PG:-}" ]; then
  # shellcheck disable=SC1091
  source scripts/test-services.sh
fi
[ -n "${TOPBINS_TEST_PG:-}" ] || fail "no PostgreSQL server (see the test-services lines above)"
admin_url=$TOPBINS_TEST_PG
db_name="topbins_deploy_$$"
psql -q "$admin_url" -c "CREATE DATABASE $db_name" >/dev/null || fail "cannot create the database $db_name"
db_made=$db_name
pg_url="${admin_url%/*}/$db_name"

# The catalog: the sample applications and one application per click to report.
{
  printf '{"apps": ['
  sed -n '/"apps": \[/,/^  \]/p' assets/publisher/catalog.json | sed '1d;$d'
  for ((i = 0; i < CLICK_APPS; i++)); do
    printf ',{"identifier":"com.deploytest.c%d","title":"Click %d","subtitle":"","platforms":["Android"],' "$i" "$i"
    printf '"ads":false,"promote":false,"weight":0}\n'
  done
  printf ']}\n'
} >"$tmp/catalog.json"
"$pub" import "$tmp/catalog.json" --db "$pg_url" >/dev/null || fail "import"

# Two service processes from the repository's configuration file; this test's database, content
# and addresses on the command line.
sed -e "s|@DATADIR@/topbins/publisher|$src/assets/publisher|" deploy/publisher.conf.in >"$tmp/publisher.conf"
start_service() {  # start_service LOG: sets svc_pid and svc_port
  local log=$1 _
  : >"$log"  # there before the first look at it
  "$pub" serve --config "$tmp/publisher.conf" --db "$pg_url" --listen 127.0.0.1:0 2>"$log" &
  svc_pid=$!
  pids+=("$svc_pid")
  svc_port=""
  for _ in $(seq 100); do
    svc_port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log")
    [ -n "$svc_port" ] && break
    sleep 0.1
  done
  [ -n "$svc_port" ] || { cat "$log"; fail "a service process did not start"; }
}
start_service "$tmp/service1.err"
pid1=$svc_pid port1=$svc_port
start_service "$tmp/service2.err"
pid2=$svc_pid port2=$svc_port

# nginx with the repository's front configuration, moved onto this test's ports and folders.
mkdir -p "$tmp/nginx/logs" "$tmp/web"
echo "<!doctype html><title>TopBins</title>" >"$tmp/web/index.html"
start_nginx() {
  local tries=0
  while [ $tries -lt 10 ]; do
    nginx_port=$(( 20000 + RANDOM % 20000 ))
    sed -e "s|server 127.0.0.1:8081 |server 127.0.0.1:$port1 |" -e "s|server 127.0.0.1:8082 |server 127.0.0.1:$port2 |" \
        -e "s|listen 80;|listen 127.0.0.1:$nginx_port;|" \
        -e "s|/usr/share/topbins/publisher/|$src/assets/publisher/|g" -e "s|/usr/share/topbins/web/|$tmp/web/|" \
        deploy/nginx/topbins.conf >"$tmp/nginx/topbins.conf"
    grep -q "127.0.0.1:$port1" "$tmp/nginx/topbins.conf" && grep -q "127.0.0.1:$port2" "$tmp/nginx/topbins.conf" ||
      fail "deploy/nginx/topbins.conf no longer has the upstreams 127.0.0.1:8081 and :8082 this test moves"
    local user_line=""
    [ "$(id -u)" -eq 0 ] && user_line="user root;"
    cat >"$tmp/nginx/nginx.conf" <<EOF
$user_line
worker_processes 2;
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/logs/error.log warn;
events { worker_connections 4096; }
http {
    access_log off;
    client_body_temp_path $tmp/nginx/body;
    proxy_temp_path $tmp/nginx/proxy;
    fastcgi_temp_path $tmp/nginx/fastcgi;
    uwsgi_temp_path $tmp/nginx/uwsgi;
    scgi_temp_path $tmp/nginx/scgi;
    include $tmp/nginx/topbins.conf;
}
EOF
    nginx -t -q -p "$tmp/nginx" -e "$tmp/nginx/logs/error.log" -c "$tmp/nginx/nginx.conf" ||
      fail "nginx refuses the configuration"
    nginx -p "$tmp/nginx" -e "$tmp/nginx/logs/error.log" -c "$tmp/nginx/nginx.conf" -g "daemon off;" &
    nginx_pid=$!
    local _
    for _ in $(seq 50); do
      if curl -s -o /dev/null "http://127.0.0.1:$nginx_port/healthz"; then return 0; fi
      kill -0 "$nginx_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    tries=$(( tries + 1 ))
  done
  cat "$tmp/nginx/logs/error.log" >&2
  fail "nginx did not start"
}
start_nginx
front="http://127.0.0.1:$nginx_port"
echo "deploy-test: nginx on :$nginx_port before service processes on :$port1 and :$port2, PostgreSQL $db_name"

# What the front does itself, and what it passes on.
expect() {  # expect NAME STATUS BODY curl-arguments...
  local name=$1 status=$2 body=$3
  shift 3
  local got
  got=$(curl -s --max-time 5 -o "$tmp/body" -w '%{http_code}' "$@")
  [ "$got" = "$status" ] || fail "$name: status $got, not $status"
  [ "$body" = "-" ] || [ "$(cat "$tmp/body")" = "$body" ] || fail "$name: answered \"$(head -c 100 "$tmp/body")\", not \"$body\""
}
expect "ads status" 200 Yes -d 'request=AdsStatus&identifier=com.topbins.freekick' "$front/cp/cp_manager.php"
expect "unknown request" 400 No -d 'request=Nonsense&identifier=com.topbins.freekick' "$front/cp/cp_manager.php"
expect "house ad" 200 - -d 'request=NewRequest&identifier=com.topbins.freekick' "$front/lumo_ads/lumoads.php"
expect "icon" 200 - "$front/cp/icons/com.topbins.penaltyhero.png"
cmp -s "$tmp/body" assets/publisher/icons/com.topbins.penaltyhero.png || fail "nginx served another icon"
expect "banner" 200 - "$front/lumo_ads/app_banners/com.topbins.keeperwall.png"
cmp -s "$tmp/body" assets/publisher/app_banners/com.topbins.keeperwall.png || fail "nginx served another banner"
expect "missing icon" 404 "Not Found" "$front/cp/icons/com.nobody.png"
expect "icon path with .." 404 "Not Found" "$front/cp/icons/..%2Fcatalog.json"
expect "icon named .." 404 "Not Found" "$front/cp/icons/com..topbins.png"
expect "other path" 404 "Not Found" "$front/catalog.json"
expect "web page" 200 "<!doctype html><title>TopBins</title>" "$front/play/"
head -c 5000 /dev/zero | tr '\0' a >"$tmp/big"
expect "body over the front's limit" 413 No --data-binary "@$tmp/big" "$front/cp/cp_manager.php"

cat >"$tmp/ads.lua" <<'EOF'
wrk.method = "POST"
wrk.body = "request=AdsStatus&identifier=com.topbins.freekick"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
EOF
run_wrk() {  # run_wrk SECONDS OUT
  wrk -t2 -c"$CONNECTIONS" -d"$1"s --timeout 5s --latency -s "$tmp/ads.lua" "$front/cp/cp_manager.php" >"$2" 2>&1
}
rps() { awk '/^Requests\/sec:/ {print $2}' "$1"; }
non2xx() { awk '/Non-2xx or 3xx responses:/ {print $5} END {}' "$1" | tail -1; }
p99() { awk '$1 == "99%" {print $2}' "$1"; }

echo "deploy-test: ads status through nginx, two processes, $CONNECTIONS connections, ${SECONDS_EACH}s"
run_wrk "$SECONDS_EACH" "$tmp/wrk-two.txt" || { cat "$tmp/wrk-two.txt"; fail "wrk"; }

echo "deploy-test: clicks and ads status; the first process is killed with kill -9 after 2 s"
"$clicker" "$front" com.deploytest.c "$CLICK_APPS" 5 8 1000 "$tmp/clicks.txt" &
clicker_pid=$!
click_start=$(date +%s%3N)
run_wrk 5 "$tmp/wrk-kill.txt" &
wrk_pid=$!
sleep 2
kill -9 "$pid1"
kill_ms=$(( $(date +%s%3N) - click_start ))
wait "$wrk_pid" || { cat "$tmp/wrk-kill.txt"; fail "wrk"; }
wait "$clicker_pid" || fail "the click client failed"

echo "deploy-test: ads status through nginx, the one process left, ${SECONDS_EACH}s"
run_wrk "$SECONDS_EACH" "$tmp/wrk-one.txt" || { cat "$tmp/wrk-one.txt"; fail "wrk"; }

# The process left still answers, directly and through the front.
expect "after the kill, through nginx" 200 Yes -d 'request=AdsStatus&identifier=com.topbins.freekick' "$front/cp/cp_manager.php"
expect "after the kill, directly" 200 Yes -d 'request=AdsStatus&identifier=com.topbins.freekick' "http://127.0.0.1:$port2/cp/cp_manager.php"
kill -0 "$pid2" 2>/dev/null || fail "the second process died"
# It stops on SIGTERM, writing its counters.
kill -TERM "$pid2"
for _ in $(seq 100); do kill -0 "$pid2" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$pid2" 2>/dev/null || fail "the second process did not stop on SIGTERM"
grep -q "stopped" "$tmp/service2.err" || { cat "$tmp/service2.err"; fail "the second process did not stop cleanly"; }

# Every click answered "OK" is stored exactly once; no click is stored twice.
psql -At -F ' ' "$pg_url" -c "SELECT identifier, count(*) FROM events WHERE kind = 'cp_click' GROUP BY identifier" \
  | sort >"$tmp/stored.txt"
awk '$2 == 200 && $3 == "OK" {print $1}' "$tmp/clicks.txt" | sort >"$tmp/acked.txt"
sent=$(wc -l <"$tmp/clicks.txt")
acked=$(wc -l <"$tmp/acked.txt")
refused=$(( sent - acked ))
stored=$(wc -l <"$tmp/stored.txt")
twice=$(awk '$2 != 1' "$tmp/stored.txt" | wc -l)
missing=$(join -v1 "$tmp/acked.txt" "$tmp/stored.txt" | wc -l)
unacked_stored=$(join -v2 "$tmp/acked.txt" "$tmp/stored.txt" | wc -l)
after_kill=$(awk -v k="$kill_ms" '$2 == 200 && $3 == "OK" && $4 > k + 500' "$tmp/clicks.txt" | wc -l)

two=$(rps "$tmp/wrk-two.txt")
one=$(rps "$tmp/wrk-one.txt")
ratio=$(awk -v a="$two" -v b="$one" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }')
echo "deploy-test: ads status, two processes: $two requests/s (p99 $(p99 "$tmp/wrk-two.txt"), non-2xx $(non2xx "$tmp/wrk-two.txt"))"
echo "deploy-test: ads status, one process:   $one requests/s (p99 $(p99 "$tmp/wrk-one.txt"), non-2xx $(non2xx "$tmp/wrk-one.txt"))"
echo "deploy-test: two processes against one: $ratio"
echo "deploy-test: during the kill: $(rps "$tmp/wrk-kill.txt") requests/s, non-2xx $(non2xx "$tmp/wrk-kill.txt")"
echo "deploy-test: clicks sent $sent, answered OK $acked, not OK $refused (killed at ${kill_ms} ms; $after_kill OK more than 0.5 s after)"
echo "deploy-test: clicks stored $stored: acknowledged but missing $missing, stored twice $twice, stored without an OK $unacked_stored"
[ "$acked" -gt 0 ] || fail "no click was acknowledged"
[ "$missing" -eq 0 ] || fail "$missing acknowledged clicks are not stored"
[ "$twice" -eq 0 ] || fail "$twice clicks are stored more than once"
[ "$after_kill" -gt 0 ] || fail "no click was answered after the kill"
for f in wrk-two wrk-one; do
  [ "$(non2xx "$tmp/$f.txt")" = "" ] || [ "$(non2xx "$tmp/$f.txt")" = 0 ] || fail "$f: answers other than 200"
done
echo "deploy-test: passed"
