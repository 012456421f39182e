#!/usr/bin/env bash
# The suite under load, to show that no test passes or fails by timing:
# three rounds of every test (a test that fails once fails the run) while
# stress-ng keeps every CPU busy, then one round confined to two CPUs, as on
# a small CI machine that other work shares, with the load still on.
#   tools/test-under-load.sh BUILD_DIR JOBS
set -euo pipefail
build=$1
jobs=$2

stress-ng --cpu 0 --timeout 0 --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null || true' EXIT

cd "$build"
started=$SECONDS
echo "== every test 3 times, every CPU busy (stress-ng --cpu 0)"
ctest --output-on-failure -j "$jobs" --repeat until-fail:3
loaded=$((SECONDS - started))

started=$SECONDS
echo "== every test once on CPUs 0 and 1 (taskset -c 0,1), every CPU busy"
taskset -c 0,1 ctest --output-on-failure -j 2
confined=$((SECONDS - started))

echo "test-load: ${loaded} s for 3 rounds under load, ${confined} s on two CPUs"
