#!/usr/bin/env bash
# Runs every benchmark of a benchmark build and gathers the figures.
#   bench/run-benchmarks.sh BUILD_DIR OUT_JSON
# BENCH_QUICK=1: a short run (at most 1,000 devices, fewer passes and
# shorter windows), within two minutes.
set -euo pipefail
build=$1
out=$2
mkdir -p "$(dirname "$out")"
work=$(mktemp -d)
# A throw-away PostgreSQL cluster for the round with forwarding (under /tmp:
# its socket's path must stay short, and its server's user reach it).
cluster=$(mktemp -d /tmp/zevo-bench-pg-XXXXXX)
cluster_script=$(dirname "$0")/../tests/forward/postgres-cluster.sh
trap '"$cluster_script" remove "$cluster" >/dev/null 2>&1; rm -rf "$work"' EXIT
if ZEVO_BENCH_POSTGRES_URI=$("$cluster_script" create "$cluster" 2>"$work/cluster.err"); then
  export ZEVO_BENCH_POSTGRES_URI
else
  echo "== no PostgreSQL cluster, the round with forwarding is skipped: $(cat "$work/cluster.err")"
fi

if [ "${BENCH_QUICK:-0}" = 1 ]; then
  min_time=0.05 passes=200 devices=100,1000 window=11
else
  min_time=0.5 passes=2000 devices=100,1000,10000 window=30
fi

echo "== a round's own cost and the settings load (Google Benchmark)"
"$build/bench/zevo-bench-round" --benchmark_min_time="$min_time" --benchmark_filter=-BM_RoundSavedToHistory \
  --benchmark_out="$work/round.json" --benchmark_out_format=json
echo "== a round saved to history, with its rows forwarded to PostgreSQL and without"
# Each kind five times in a random order, so that what else the machine
# does weighs on both alike; their medians are compared.
"$build/bench/zevo-bench-round" --benchmark_min_time="$min_time" --benchmark_filter=BM_RoundSavedToHistory \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_out="$work/forward.json" --benchmark_out_format=json
echo "== pass latency against the wire"
"$build/bench/zevo-bench-pass" --sim "$build/bacnet-sim" --passes "$passes" --out "$work/pass.json"
# The same on one CPU: client, simulator and bare responder then hand the
# processor to each other instead of waking one another across CPUs, which
# on a virtual machine costs the most of a round trip.
one_cpu=$(taskset -cp $$ | sed 's/.*: //; s/[,-].*//')
echo "== pass latency against the wire, all on CPU $one_cpu"
taskset -c "$one_cpu" "$build/bench/zevo-bench-pass" --sim "$build/bacnet-sim" --passes "$passes" \
  --out "$work/pass_one_cpu.json"
echo "== scale of one host"
"$build/bench/zevo-bench-scale" --host "$build/zevo-host" --sim "$build/bacnet-sim" --scrape-every-ms 1000 \
  --devices "$devices" --window "$window" --out "$work/scale.json"
"$build/bench/zevo-bench-report" --round "$work/round.json" --pass "$work/pass.json" \
  --pass-one-cpu "$work/pass_one_cpu.json" --forward "$work/forward.json" \
  --scale "$work/scale.json" --out "$out"
