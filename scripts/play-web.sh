#!/usr/bin/env bash
# Builds the web page and serves it with the publisher's service (same origin: ads, house ads and
# cross-promotion work as on the desktop), then prints the address to open. Ctrl-C stops the service.
#   scripts/play-web.sh [WEB_BUILD_DIR]   (default build-web; TOPBINS_WEB_LISTEN, default 127.0.0.1:8090)
set -euo pipefail
cd "$(dirname "$0")/.."
web_build=${1:-build-web}
listen=${TOPBINS_WEB_LISTEN:-127.0.0.1:8090}
bash scripts/setup.sh
bash scripts/build-web.sh "$web_build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target topbins-publisher
data="${XDG_DATA_HOME:-$HOME/.local/share}/topbins/publisher"
mkdir -p "$data"
db="sqlite:$data/publisher-web.db"
# The sample catalog goes in once; later changes made with `topbins-publisher app ...` stay.
if [ ! -f "$data/publisher-web.db" ]; then
  ./build/src/publisher/topbins-publisher import assets/publisher/catalog.json --db "$db" >/dev/null
fi
echo "play-web: open http://$listen/play/ in a browser (TOPBINS_WEB_LISTEN=ADDRESS:PORT serves it to other machines)"
exec ./build/src/publisher/topbins-publisher serve --listen "$listen" --content "$PWD/assets/publisher" \
  --web "$PWD/$web_build/web" --db "$db" --access-log off
