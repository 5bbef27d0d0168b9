#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target topbins
if [ -f scripts/play-services.sh ]; then
  # shellcheck disable=SC1091
  source scripts/play-services.sh
fi
exec ./build/topbins "$@"
