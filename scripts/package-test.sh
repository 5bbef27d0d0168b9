#!/usr/bin/env bash
# The Debian package test: builds the .deb from a built tree (cpack), checks it with lintian (no
# errors), unpacks it into a temporary root (the machine itself is left untouched), checks the
# desktop entry, AppStream metadata, manual pages and systemd units it holds, and runs, from a
# folder outside the source tree, the installed game headless for a scripted kick, the desktop
# entry's command in a virtual display, and the installed service for one request.
# Usage: scripts/package-test.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
build=$(cd "${1:-build}" && pwd)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/topbins-package.XXXXXX")
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "package-test: FAIL: $*" >&2
  exit 1
}
need() {
  command -v "$1" >/dev/null 2>&1 || fail "$1 is missing (package $2; scripts/setup.sh installs it)"
}
need cpack cmake
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
need lintian lintian
need appstreamcli appstream
need desktop-file-validate desktop-file-utils
need curl curl
need xvfb-run xvfb

echo "package-test: building the package"
(cd "$build" && cpack -G DEB -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack failed"; }
deb=$(ls "$tmp"/pkg/*.deb)
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
echo "package-test: $(basename "$deb"), Depends: $depends"
# The dependencies come from the libraries linked: a few that both programs need must be there.
for lib in libc6 libstdc++6 libsdl2-2.0-0 libsqlite3-0 libpqxx fonts-dejavu-core; do
  case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib" ;; esac
done

echo "package-test: lintian"
lint_status=0
lintian --fail-on error "$deb" >"$tmp/lintian.log" 2>&1 || lint_status=$?
grep -v "running with root privileges" "$tmp/lintian.log" || echo "(no tags)"
if [ "$lint_status" -ne 0 ] || grep -q "^E:" "$tmp/lintian.log"; then fail "lintian reports errors"; fi

root=$tmp/root
dpkg-deb -x "$deb" "$root"
for f in usr/games/topbins usr/bin/topbins-publisher usr/share/topbins/levels.json \
         usr/share/topbins/publisher/catalog.json usr/share/applications/topbins.desktop \
         usr/share/metainfo/com.topbins.freekick.metainfo.xml usr/share/icons/hicolor/256x256/apps/topbins.png \
         usr/share/man/man6/topbins.6.gz usr/share/man/man1/topbins-publisher.1.gz usr/share/doc/topbins/copyright \
         etc/topbins/publisher.conf lib/systemd/system/topbins-publisher.service \
         lib/systemd/system/topbins-publisher@.service; do
  [ -e "$root/$f" ] || fail "the package has no /$f"
done
[ "$(ls "$root"/usr/share/topbins/sounds/*.wav | wc -l)" -ge 10 ] || fail "the package has too few sounds"
dpkg-deb -I "$deb" conffiles | grep -qx /etc/topbins/publisher.conf || fail "publisher.conf is not a conffile"

echo "package-test: desktop entry, metainfo, manual pages"
desktop-file-validate "$root/usr/share/applications/topbins.desktop" || fail "desktop entry"
grep -qx 'Categories=Game;SportsGame;' "$root/usr/share/applications/topbins.desktop" || fail "desktop categories"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.topbins.freekick.metainfo.xml" || fail "metainfo"
for page in usr/share/man/man6/topbins.6.gz usr/share/man/man1/topbins-publisher.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "$page: $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$root/$page" 2>/dev/null | grep -q -- "--version" || fail "$page has no --version"
done
[ "$(head -c 4 "$root/usr/share/icons/hicolor/256x256/apps/topbins.png" | tail -c 3)" = PNG ] || fail "the icon is not a PNG"

if command -v systemd-analyze >/dev/null 2>&1; then
  # The units name /usr/bin/topbins-publisher: verify copies that name the unpacked one.
  mkdir -p "$tmp/units"
  for u in topbins-publisher.service topbins-publisher@.service; do
    sed "s|/usr/bin/topbins-publisher|$root/usr/bin/topbins-publisher|" "$root/lib/systemd/system/$u" >"$tmp/units/$u"
  done
  systemd-analyze verify --man=no "$tmp/units/topbins-publisher.service" "$tmp/units/topbins-publisher@8081.service" ||
    fail "systemd-analyze verify"
  for key in DynamicUser=yes PrivateTmp=yes NoNewPrivileges=yes ProtectSystem=strict StateDirectory=topbins-publisher \
             KillSignal=SIGTERM; do
    grep -qx "$key" "$root/lib/systemd/system/topbins-publisher.service" || fail "the unit lacks $key"
  done
else
  echo "package-test: systemd-analyze is not there; the units are not verified"
fi

# The package depends on fonts-dejavu-core, whose files the game's font links point to: the
# temporary root gets the machine's copies, as an installation would get the package.
mkdir -p "$root/usr/share/fonts/truetype/dejavu"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf \
  "$root/usr/share/fonts/truetype/dejavu/"

# Everything below runs from outside the source tree.
run=$tmp/run
mkdir -p "$run"
cd "$run"
export HOME=$run XDG_DATA_HOME=$run/data

echo "package-test: the installed game"
out=$("$root/usr/games/topbins" --version)
[ "$out" = "topbins $version" ] || fail "topbins --version says \"$out\", the package is $version"
out=$("$root/usr/bin/topbins-publisher" --version)
[ "$out" = "topbins-publisher $version" ] || fail "topbins-publisher --version says \"$out\""

# The installed levels are the ones played: level 1's goal target is changed in the unpacked copy
# only, and the game must show the changed one.
levels=$root/usr/share/topbins/levels.json
grep -Eq '"level": 1, "chances": [0-9]+, "target": 10,' "$levels" || fail "level 1 of levels.json is not as this test expects"
sed -Ei 's/("level": 1, "chances": [0-9]+, "target": )10,/\17,/' "$levels"
grep -Eq '"level": 1, "chances": [0-9]+, "target": 7,' "$levels" || fail "level 1's target could not be changed in the unpacked copy"
echo '{"t":4,"kick":{"aim":[0,1,0],"up":200}}' >kick.jsonl
"$root/usr/games/topbins" --headless --scene KickScene --size 1080x1920 --seed 3 --until 7 --script kick.jsonl \
  --trace trace.jsonl --data-dir "$run/game" >game.out 2>&1 || { cat game.out; fail "the headless game failed"; }
grep -q '"event":"shoot"' trace.jsonl || fail "the scripted kick was not shot"
grep -q '"event":"finish"' trace.jsonl || fail "the kick was not judged"
grep -q '"name":"TotalGoalText","text":"07"' trace.jsonl || fail "the game did not play the installed levels.json"
echo "package-test: headless kick: $(grep -c '"event":"shoot"' trace.jsonl) shot, $(grep -o '"event":"finish"[^}]*' trace.jsonl)"

# The desktop entry's command, on a virtual display: it opens the window and draws.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/topbins.desktop")
[ "$(PATH="$root/usr/games:$root/usr/bin:$PATH" command -v "${exec_line%% *}")" = "$root/usr/games/topbins" ] ||
  fail "the desktop entry's command \"$exec_line\" is not the installed game"
# shellcheck disable=SC2086
PATH="$root/usr/games:$root/usr/bin:$PATH" LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy \
  timeout 120 xvfb-run -a -s "-screen 0 1280x2000x24" $exec_line --screenshot "$run/shot.png" --frames 30 \
  >window.out 2>&1 || { cat window.out; fail "the desktop entry's command failed"; }
[ "$(stat -c %s "$run/shot.png" 2>/dev/null || echo 0)" -gt 1000 ] || fail "the window drew no picture"
echo "package-test: desktop entry's command drew $(stat -c %s "$run/shot.png") bytes of PNG"

echo "package-test: the installed service"
pub=$root/usr/bin/topbins-publisher
"$pub" import "$root/usr/share/topbins/publisher/catalog.json" --db "sqlite:$run/publisher.db" >/dev/null
# The packaged configuration, with the paths of this temporary root on the command line.
: >service.err
"$pub" serve --config "$root/etc/topbins/publisher.conf" --listen 127.0.0.1:0 --db "sqlite:$run/publisher.db" \
  --content "$root/usr/share/topbins/publisher" 2>service.err &
service_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' service.err)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat service.err; fail "the service did not start"; }
answer=$(curl -sS --max-time 5 -d 'request=AdsStatus&identifier=com.topbins.freekick' "http://127.0.0.1:$port/cp/cp_manager.php")
[ "$answer" = "Yes" ] || fail "ads status answered \"$answer\""
kill -TERM "$service_pid"
status=0
wait "$service_pid" || status=$?
service_pid=""
[ "$status" -eq 0 ] || { cat service.err; fail "the service exited $status on SIGTERM"; }
echo "package-test: service answered \"$answer\" and stopped on SIGTERM"
cd "$src"
echo "package-test: passed"
