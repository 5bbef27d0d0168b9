#!/usr/bin/env bash
# Installs the Debian packages the game, the publisher service, the tests and the benchmarks need.
# Idempotent: packages already present are skipped; nothing is done when all are there.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev
  libgles-dev libegl-dev
  libbullet-dev libglm-dev libsqlite3-dev libcurl4-openssl-dev
  libcpp-httplib-dev nlohmann-json3-dev libcli11-dev libstb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpqxx-dev postgresql wrk nginx zlib1g-dev
  libboost-dev libgeoip-dev geoip-database libargon2-dev libjs-chart.js
  fonts-dejavu-core xvfb xauth libxtst-dev xdotool x11-apps imagemagick
  emscripten chromium tcl libfmt-dev nodejs python3
  clang libclang-rt-14-dev
  dpkg-dev lintian appstream desktop-file-utils man-db curl
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "setup: cannot install ${missing[*]}: not root and no sudo; install them with apt-get and run again" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
if ! $SUDO apt-get update -qq || ! $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
  echo "setup: apt-get could not install ${missing[*]}; check the network or the package sources" >&2
  exit 1
fi
echo "setup: done"
