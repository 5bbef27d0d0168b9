#!/usr/bin/env bash
# The web page's benchmark: first frame, a live match's frame time against an empty WebGL 2 page, and
# the compressed download, each with its aim; then the match frame in the browser's CPU time on a phone's
# page at pixel ratio 1 and 3, each against an empty WebGL 2 page of the same buffer size (cpu_bench.py).
# Builds what is missing first.
#   bench/web-bench.sh [--short] [WEB_BUILD_DIR]   (default build-web; the page is in WEB_BUILD_DIR/web)
set -euo pipefail
cd "$(dirname "$0")/.."
short=()
if [ "${1:-}" = "--short" ]; then short=(--short); shift; fi
web_build=${1:-build-web}
bash scripts/setup.sh
if [ ! -f "$web_build/web/index.html" ]; then bash scripts/build-web.sh "$web_build"; fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target topbins-publisher
status=0
for bench in web_bench cpu_bench; do
  python3 "bench/web/$bench.py" "${short[@]}" --web "$PWD/$web_build/web" \
    --publisher build/src/publisher/topbins-publisher --content assets/publisher --catalog assets/publisher/catalog.json ||
    status=1
done
exit "$status"
