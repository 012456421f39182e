#!/usr/bin/env bash
# Runs every harness of a fuzz build for SECONDS each, starting from its
# committed seed corpus, and prints how many inputs each one ran.
#   fuzz/run-fuzzers.sh BUILD_DIR SECONDS
# New inputs go to BUILD_DIR/fuzz/corpus/<harness>, so the committed seeds
# stay small; a crashing input lands in BUILD_DIR/fuzz/artifacts/.
set -euo pipefail
build=$1
seconds=$2
source_dir=$(cd "$(dirname "$0")" && pwd)
# Absolute, as a harness may leave the directory it started in.
work="$(cd "$build" && pwd)/fuzz"
mkdir -p "$work/artifacts"

harnesses=()
for seeds in "$source_dir"/corpus/*/; do
  harnesses+=("$(basename "$seeds")")
done

summary=()
status=0
for harness in "${harnesses[@]}"; do
  binary="$work/$harness"
  [ -x "$binary" ] || { echo "run-fuzzers: $binary was not built" >&2; exit 1; }
  corpus="$work/corpus/$harness"
  mkdir -p "$corpus"
  log="$work/$harness.log"
  echo "== $harness for ${seconds}s"
  if "$binary" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$work/artifacts/$harness-" \
       "$corpus" "$source_dir/corpus/$harness" >"$log" 2>&1; then
    result=ok
  else
    result="FAILED (see $log)"
    status=1
    tail -n 40 "$log" >&2
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  summary+=("$harness: ${runs:-?} executions, $result")
done

printf '%s\n' "${summary[@]}"
exit $status
