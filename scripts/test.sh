#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer build, and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
JOBS=$(nproc)

# Services some tests talk to (a local PostgreSQL for the publisher tests).
if [ -f scripts/test-services.sh ]; then
  # shellcheck disable=SC1091
  source scripts/test-services.sh
fi

# A warning in our code fails every build here (TOPBINS_WERROR).
run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOPBINS_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
  (cd "$dir" && ctest --output-on-failure -j "$JOBS" --timeout 600)
}

# The web page, for the browser tests and the web benchmark of the normal build.
# TOPBINS_SKIP_WEB=1 leaves it out; those tests then say so and are skipped.
WEB_ARGS=(-DTOPBINS_WEB_DIR= -DTOPBINS_NODE_RUNNER=)
if [ "${TOPBINS_SKIP_WEB:-0}" != 1 ] && [ -f scripts/build-web.sh ]; then
  echo "== web page"
  TOPBINS_WERROR=ON bash scripts/build-web.sh build-web
  WEB_ARGS=(-DTOPBINS_WEB_DIR="$PWD/build-web/web" -DTOPBINS_NODE_RUNNER="$PWD/build-web/node/topbins-node.js")
fi

echo "== normal build"
run_build build "${WEB_ARGS[@]}"
echo "== Debian package: built, checked, unpacked into a temporary root and run from there"
bash scripts/package-test.sh build
echo "== deployment: nginx, two service processes, PostgreSQL, wrk, one process killed"
bash scripts/deploy-test.sh build
echo "== the web build's libraries: built once per machine into a cache, then run in headless Chromium"
bash scripts/web-deps-check.sh
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_build build-asan -DTOPBINS_SANITIZE=ON
echo "== fuzz targets (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTOPBINS_SANITIZE=ON -DTOPBINS_FUZZ=ON -DTOPBINS_WERROR=ON >/dev/null
cmake --build build-fuzz --target topbins_fuzz -j "$JOBS"
bash fuzz/run.sh build-fuzz "${TOPBINS_FUZZ_SECONDS:-20}"
echo "== the publisher's fuzz targets (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake -S . -B build-fuzz-publisher -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DTOPBINS_SANITIZE=ON -DTOPBINS_FUZZ_PUBLISHER=ON -DTOPBINS_WERROR=ON >/dev/null
cmake --build build-fuzz-publisher --target topbins_fuzz_publisher -j "$JOBS"
bash fuzz/publisher/run.sh build-fuzz-publisher "${TOPBINS_FUZZ_SECONDS:-20}"
echo "== all tests passed"
