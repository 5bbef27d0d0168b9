#!/usr/bin/env bash
# Runs each of the publisher service's fuzz targets for a fixed time, starting from its seed corpus.
#   fuzz/publisher/run.sh BUILD_DIR [SECONDS]    (default 20 s a target)
# New inputs go to BUILD_DIR/fuzz-work/, crashes to BUILD_DIR/fuzz-artifacts/; the corpus in the
# repository is only read. Exits non-zero when a target crashed (put the input into a regular test).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: fuzz/publisher/run.sh BUILD_DIR [SECONDS]}" && pwd)"
seconds="${2:-20}"
mkdir -p "$build/fuzz-artifacts" "$build/fuzz-work"
failed=()
for name in form request catalog multipart; do
  exe="$build/fuzz/publisher/fuzz_publisher_$name"
  [ -x "$exe" ] || { echo "fuzz: $exe is missing (build the target topbins_fuzz_publisher)" >&2; exit 1; }
  work="$build/fuzz-work/publisher_$name"
  mkdir -p "$work"
  echo "== fuzz publisher_$name for ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$build/fuzz-artifacts/publisher_$name-" "$work" "$here/$name/corpus" \
       2>"$build/fuzz-work/publisher_$name.log"; then
    tail -n 40 "$build/fuzz-work/publisher_$name.log" >&2
    failed+=("$name")
  else
    grep -E "stat::number_of_executed_units" "$build/fuzz-work/publisher_$name.log" || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: crashes in ${failed[*]}; inputs in $build/fuzz-artifacts" >&2
  exit 1
fi
echo "fuzz: the publisher's targets ran clean"
