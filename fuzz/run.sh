#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a fixed time each, starting from its seed corpus.
#   fuzz/run.sh BUILD_DIR [SECONDS]    (default 20 s a target)
# New inputs go to BUILD_DIR/fuzz-work/<name>/, crashes to BUILD_DIR/fuzz-artifacts/; the seed corpus in
# the repository is only read. Exits non-zero when any target found a crash (put it into a regular test).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?usage: fuzz/run.sh BUILD_DIR [SECONDS]}"
seconds="${2:-20}"
build="$(cd "$build" && pwd)"
mkdir -p "$build/fuzz-artifacts"
failed=()
ran=0
for exe in "$build"/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name="$(basename "$exe")"
  name="${name#fuzz_}"
  work="$build/fuzz-work/$name"
  mkdir -p "$work"
  corpus=()
  [ -d "$here/$name/corpus" ] && corpus=("$here/$name/corpus")
  echo "== fuzz $name for ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$build/fuzz-artifacts/$name-" "$work" "${corpus[@]}" 2>"$build/fuzz-work/$name.log"; then
    tail -n 40 "$build/fuzz-work/$name.log" >&2
    failed+=("$name")
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/fuzz-work/$name.log" | tr '\n' ' '
    echo
  fi
  ran=$((ran + 1))
done
if [ "$ran" -eq 0 ]; then
  echo "fuzz: no targets in $build/fuzz (build them with --target topbins_fuzz)" >&2
  exit 1
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: crashes in ${failed[*]}; inputs in $build/fuzz-artifacts" >&2
  exit 1
fi
echo "fuzz: $ran targets ran clean"
