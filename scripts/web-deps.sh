#!/usr/bin/env bash
# Builds the libraries the web build links (SDL2, Bullet, FreeType, SDL2_ttf, SDL2_mixer, SQLite) with
# emscripten from Debian's source packages, and copies the header-only libraries from the installed -dev
# packages, into a prefix cached outside the clone. Emscripten's own ports would download from the
# internet; these come from the same Debian suite as the desktop build's libraries.
#
#   scripts/web-deps.sh                 build what is missing; the last line of output is the prefix
#   scripts/web-deps.sh --print-prefix  print the prefix of a finished build, exit 1 when there is none
#
# The prefix is keyed by the emscripten version, every package's version and this script's revision, so a
# new version builds a new prefix and a finished one is reused at once. A stamp written last marks a
# finished prefix; a lock makes a second run wait for the first.
set -euo pipefail
# Read whole before it runs, so a checkout during a long build cannot change the running script.
{

# Bump when the build options or the prefix layout change (a change of the CMake file alone needs none).
REVISION=2
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CACHE=${TOPBINS_WEB_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/topbins/web-deps}
JOBS=${TOPBINS_JOBS:-$(nproc)}
# Debian's emscripten finds Debian's acorn only through NODE_PATH when the machine's node is not Debian's.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# Source packages built here, and the -dev packages whose headers are copied.
SOURCES=(libsdl2 bullet freetype libsdl2-ttf libsdl2-mixer sqlite3)
HEADER_PACKAGES=(nlohmann-json3-dev libglm-dev libstb-dev libcli11-dev libfmt-dev)

MODE=build
case "${1:-}" in
  "") ;;
  --print-prefix) MODE=print ;;
  *) echo "usage: $0 [--print-prefix]" >&2; exit 2 ;;
esac

log() { echo "web-deps: $*" >&2; }
die() { echo "web-deps: $*" >&2; exit 1; }

SUDO=""
need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
      die "cannot $1: not root and no sudo; $2 and run again"
    fi
  fi
}

# The source versions come from the deb-src entries; true when apt knows them.
# (grep reads it all: an early exit would fail the pipe.)
sources_known() { apt-cache showsrc --only-source libsdl2 2>/dev/null | grep '^Version:' >/dev/null; }

# Adds deb-src entries mirroring the deb entries of this machine's suite, then reads them.
ensure_deb_src() {
  sources_known && return 0
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || die "cannot tell this machine's Debian suite from /etc/os-release"
  need_root "add deb-src entries for $codename" "add deb-src entries for $codename to apt's sources, run apt-get update"
  # Entries that exist but were never read only need an update.
  if grep -Eqs '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
     grep -Eqis '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources; then
    log "reading the deb-src entries"
    $SUDO apt-get update -qq || die "apt-get update failed; check the network or the package sources"
    sources_known && return 0
  fi
  local tmp
  tmp=$(mktemp)
  # deb822 files: every enabled stanza of type deb for this suite, again as deb-src.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v codename="$codename" '
      function flush() {
        if (para != "" && types ~ /(^| )deb( |$)/ && types !~ /deb-src/ && suites ~ ("(^| )" codename "([- ]|$)") &&
            enabled !~ /^[Nn]o/) {
          sub(/^[Tt]ypes:[^\n]*/, "Types: deb-src", para); printf "%s\n\n", para
        }
        para = ""; types = ""; suites = ""; enabled = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      { para = (para == "" ? $0 : para "\n" $0); v = $0; sub(/^[^:]*:[ \t]*/, "", v)
        k = tolower($1)
        if (k == "types:") types = v; else if (k == "suites:") suites = v; else if (k == "enabled:") enabled = v }
      END { flush() }' "$f" >>"$tmp"
  done
  local list=""
  # One-line entries: every "deb" line for this suite, again as "deb-src".
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    list+=$(awk -v codename="$codename" '
      $1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ ("^" codename "(-|$)")) { $1 = "deb-src"; print; break } }' "$f")
    list+=$'\n'
  done
  if [ ! -s "$tmp" ] && [ -z "${list//$'\n'/}" ]; then
    rm -f "$tmp"
    die "no apt entry for $codename to mirror as deb-src; add deb-src lines for $codename and run again"
  fi
  if [ -s "$tmp" ]; then
    $SUDO install -m 644 "$tmp" /etc/apt/sources.list.d/topbins-deb-src.sources
  fi
  if [ -n "${list//$'\n'/}" ]; then
    printf '%s\n' "$list" | grep -v '^$' >"$tmp"
    $SUDO install -m 644 "$tmp" /etc/apt/sources.list.d/topbins-deb-src.list
  fi
  rm -f "$tmp"
  log "added deb-src entries for $codename; reading them"
  $SUDO apt-get update -qq || die "apt-get update failed; check the network or the package sources"
  sources_known || die "apt still knows no source packages after adding deb-src entries"
}

# The newest version of a source package that apt offers.
source_version() {
  local best="" v
  for v in $(apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ { print $2 }'); do
    if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
  done
  [ -n "$best" ] || die "apt knows no source package $1"
  echo "$best"
}

installed_version() {
  dpkg-query -W -f='${Version}' "$1" 2>/dev/null || die "$1 is not installed; run scripts/setup.sh"
}

# Debian's package version names its patches too; a toolchain from elsewhere gives its own version.
emscripten_version() {
  dpkg-query -W -f='${Version}' emscripten 2>/dev/null || emcc -dumpversion
}

command -v em++ >/dev/null 2>&1 || die "em++ not found; run scripts/setup.sh (it installs emscripten)"
if [ "$MODE" = print ]; then
  sources_known || die "no deb-src entries yet; run scripts/web-deps.sh"
else
  ensure_deb_src
fi

declare -A VERSION
# Version strings are safe in a path once the epoch colon, "+" and "~" are replaced.
keypart() { echo "$1" | tr ':+~' '...'; }
KEY="em-$(keypart "$(emscripten_version)")"
for p in "${SOURCES[@]}"; do
  VERSION[$p]=$(source_version "$p")
  KEY+="_$p-$(keypart "${VERSION[$p]}")"
done
HEADERS_VERSION=""
for p in "${HEADER_PACKAGES[@]}"; do HEADERS_VERSION+="$p=$(installed_version "$p");"; done
# The header packages' versions are many; a short hash of them keeps the key readable.
KEY+="_headers-$(echo "$HEADERS_VERSION" | sha256sum | cut -c1-8)_r$REVISION"
PREFIX="$CACHE/$KEY"
STAMP="$PREFIX/.finished"

if [ "$MODE" = print ]; then
  [ -f "$STAMP" ] || die "not built: $PREFIX; run scripts/web-deps.sh"
  echo "$PREFIX"
  exit 0
fi

mkdir -p "$CACHE"
exec 9>"$CACHE/.lock"
if ! flock -n 9; then
  log "another build holds $CACHE/.lock; waiting for it"
  flock 9
fi
CMAKE_FILES=(TopBinsWebDeps.cmake TopBinsWebDeps-sdl2-functions.txt)
write_cmake() {
  local f
  for f in "${CMAKE_FILES[@]}"; do install -m 644 "$ROOT/cmake/$f" "$PREFIX/lib/cmake/$f"; done
}
if [ -f "$STAMP" ]; then
  # The CMake file only describes the libraries: a newer one from the clone replaces it without a rebuild.
  for f in "${CMAKE_FILES[@]}"; do
    if ! cmp -s "$ROOT/cmake/$f" "$PREFIX/lib/cmake/$f"; then
      log "updating $f in the finished prefix"
      write_cmake
      break
    fi
  done
  echo "$PREFIX"
  exit 0
fi

command -v dpkg-source >/dev/null 2>&1 || die "dpkg-source not found; run scripts/setup.sh (it installs dpkg-dev)"
WORK="$CACHE/work/$KEY"
# An interrupted build leaves a half-filled prefix: start it again from nothing.
rm -rf "$PREFIX" "$WORK"
mkdir -p "$PREFIX/include" "$PREFIX/lib/cmake" "$WORK"
log "building into $PREFIX with $JOBS jobs"
TOTAL_START=$SECONDS

# Unpacks a source package into the work folder and prints its directory.
fetch() {
  local pkg=$1 dir
  mkdir -p "$WORK/src-$pkg"
  (cd "$WORK/src-$pkg" && apt-get source -qq --only-source "$pkg=${VERSION[$pkg]}" >"$WORK/$pkg.fetch.log" 2>&1) ||
    { cat "$WORK/$pkg.fetch.log" >&2; die "apt-get source $pkg=${VERSION[$pkg]} failed"; }
  dir=$(find "$WORK/src-$pkg" -maxdepth 1 -mindepth 1 -type d | head -n1)
  [ -n "$dir" ] || die "apt-get source $pkg left no source folder"
  echo "$dir"
}

# Runs a build step with its output in a log, shown only when the step fails.
step() {
  local name=$1; shift
  if ! "$@" >>"$WORK/$name.log" 2>&1; then
    tail -n 40 "$WORK/$name.log" >&2
    die "$name failed; the whole log is $WORK/$name.log"
  fi
}

emcmake_build() {
  local name=$1 src=$2; shift 2
  step "$name" emcmake cmake -S "$src" -B "$WORK/$name-build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF "$@"
}

timed() {
  local name=$1 start=$SECONDS; shift
  log "$name${VERSION[$name]:+ ${VERSION[$name]}}: building"
  "$@"
  log "$name: done in $((SECONDS - start)) s"
}

build_sdl2() {
  local src
  src=$(fetch libsdl2)
  # No threads: the page runs on the browser's main thread without shared memory.
  emcmake_build libsdl2 "$src" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF \
    -DSDL_THREADS=OFF
  step libsdl2 cmake --build "$WORK/libsdl2-build" -j "$JOBS"
  step libsdl2 cmake --install "$WORK/libsdl2-build"
}

build_bullet() {
  local src
  src=$(fetch bullet)
  # Single precision as Debian's desktop build, so both builds compute the same physics.
  emcmake_build bullet "$src" -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
    -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF \
    -DUSE_DOUBLE_PRECISION=OFF -DUSE_GLUT=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF -DINSTALL_LIBS=OFF
  # Only the three libraries the game links; the other parts of the tree are never built.
  step bullet cmake --build "$WORK/bullet-build" -j "$JOBS" --target BulletDynamics BulletCollision LinearMath
  local part
  for part in LinearMath BulletCollision BulletDynamics; do
    cp "$(find "$WORK/bullet-build/src/$part" -name "lib$part.a" | head -n1)" "$PREFIX/lib/"
    (cd "$src/src" && find "$part" -name '*.h' -exec install -D -m 644 {} "$PREFIX/include/bullet/{}" \;)
  done
  install -m 644 "$src/src/btBulletCollisionCommon.h" "$src/src/btBulletDynamicsCommon.h" "$PREFIX/include/bullet/"
}

build_sqlite3() {
  local src
  src=$(fetch sqlite3)
  # The amalgamation is generated with the host's tools; only the library itself is compiled with emcc.
  mkdir -p "$WORK/sqlite3-build"
  (cd "$WORK/sqlite3-build" && step sqlite3 "$src/configure" --disable-tcl --disable-readline &&
    step sqlite3 make -j "$JOBS" sqlite3.c)
  # One thread, no extension loading: the page has neither. Otherwise SQLite's defaults, as on the desktop.
  step sqlite3 emcc -O2 -c "$WORK/sqlite3-build/sqlite3.c" -o "$WORK/sqlite3-build/sqlite3.o" \
    -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION
  step sqlite3 emar rcs "$PREFIX/lib/libsqlite3.a" "$WORK/sqlite3-build/sqlite3.o"
  install -m 644 "$WORK/sqlite3-build/sqlite3.h" "$WORK/sqlite3-build/sqlite3ext.h" "$PREFIX/include/"
}

copy_headers() {
  # Copied, so the web build never puts /usr/include on its path.
  cp -r /usr/include/nlohmann /usr/include/glm /usr/include/stb /usr/include/CLI /usr/include/fmt "$PREFIX/include/"
}

build_freetype() {
  local src
  src=$(fetch freetype)
  # Text from a TTF file only: no compressed fonts, no PNG glyphs, no shaping.
  emcmake_build freetype "$src" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  step freetype cmake --build "$WORK/freetype-build" -j "$JOBS"
  step freetype cmake --install "$WORK/freetype-build"
}

build_sdl2_ttf() {
  local src
  src=$(fetch libsdl2-ttf)
  emcmake_build libsdl2-ttf "$src" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
  step libsdl2-ttf cmake --build "$WORK/libsdl2-ttf-build" -j "$JOBS"
  step libsdl2-ttf cmake --install "$WORK/libsdl2-ttf-build"
}

build_sdl2_mixer() {
  local src
  src=$(fetch libsdl2-mixer)
  # The game's sounds are WAV files; no music codec is needed.
  emcmake_build libsdl2-mixer "$src" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF \
    -DSDL2MIXER_WAVE=ON -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF \
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF
  step libsdl2-mixer cmake --build "$WORK/libsdl2-mixer-build" -j "$JOBS"
  step libsdl2-mixer cmake --install "$WORK/libsdl2-mixer-build"
}

timed libsdl2 build_sdl2
timed bullet build_bullet
timed sqlite3 build_sqlite3
timed headers copy_headers
timed freetype build_freetype
timed libsdl2-ttf build_sdl2_ttf
timed libsdl2-mixer build_sdl2_mixer
write_cmake

# The work folder only serves the build; the prefix keeps its logs.
mkdir -p "$PREFIX/share/web-deps-logs"
cp "$WORK"/*.log "$PREFIX/share/web-deps-logs/"
rm -rf "$WORK"
rmdir "$CACHE/work" 2>/dev/null || true
echo "$KEY" >"$STAMP"
log "finished in $((SECONDS - TOTAL_START)) s"
echo "$PREFIX"
exit 0
}
