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
# The machine as the run finds it: the report sets its load and stolen
# time beside the figures.
{ cat /proc/loadavg; head -1 /proc/stat; } >"$work/machine_start"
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
  min_time=0.05 passes=200 devices=100,1000 window=11 fleet_window=5 small_box_devices=1000
  end_to_end_seconds=16 loss_devices=20 loss_passes=3 small_box_window=11 flood_seconds=5
else
  min_time=0.5 passes=2000 devices=100,1000,10000 window=30 fleet_window=10 small_box_devices=10000
  end_to_end_seconds=31 loss_devices=100 loss_passes=10 small_box_window=20 flood_seconds=10
fi

# The CPUs this run may use, one per line ("0-3,8" is 0 1 2 3 8).
allowed_cpus() {
  local IFS=, part
  for part in $(taskset -cp $$ | sed 's/.*: //'); do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}

echo "== a round's own cost and the settings load (Google Benchmark)"
"$build/bench/zevo-bench-round" --benchmark_min_time="$min_time" --benchmark_filter=-BM_RoundSavedToHistory \
  --benchmark_out="$work/round.json" --benchmark_out_format=json
echo "== a round saved to history, with its rows forwarded to PostgreSQL and without"
# Each kind five times in a random order, so that what else the machine
# does weighs on both alike; their medians are compared.
"$build/bench/zevo-bench-round" --benchmark_min_time="$min_time" --benchmark_filter=BM_RoundSavedToHistory \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_out="$work/forward.json" --benchmark_out_format=json
echo "== pass latency against the wire, then during a flood of stray datagrams"
"$build/bench/zevo-bench-pass" --sim "$build/bacnet-sim" --passes "$passes" --out "$work/pass.json" \
  --flood "$build/bench/zevo-bench-flood" --flood-rate 10000 --flood-seconds "$flood_seconds"
# The same on one CPU: client, simulator and bare responder then hand the
# processor to each other instead of waking one another across CPUs, which
# on a virtual machine costs the most of a round trip.
one_cpu=$(allowed_cpus | head -1)
echo "== pass latency against the wire, all on CPU $one_cpu"
taskset -c "$one_cpu" "$build/bench/zevo-bench-pass" --sim "$build/bacnet-sim" --passes "$passes" \
  --out "$work/pass_one_cpu.json"
echo "== system calls and context switches per request"
"$build/bench/zevo-bench-requests" --pass "$build/bench/zevo-bench-pass" --sim "$build/bacnet-sim" \
  --passes 200 --out "$work/requests.json"
echo "== a pass end to end: zevo-host's plug-in from its first line to its last"
"$build/bench/zevo-bench-end-to-end" --host "$build/zevo-host" --sim "$build/bacnet-sim" \
  --seconds "$end_to_end_seconds" --out "$work/end_to_end.json"
echo "== passes under 2% loss, with the default retries and without"
"$build/bench/zevo-bench-loss" --host "$build/zevo-host" --sim "$build/bacnet-sim" --devices "$loss_devices" \
  --passes "$loss_passes" --drop-rate 0.02 --out "$work/loss.json"
echo "== scale of one host, each size against a bare fleet of its size"
"$build/bench/zevo-bench-scale" --host "$build/zevo-host" --sim "$build/bacnet-sim" --scrape-every-ms 1000 \
  --devices "$devices" --window "$window" --bare-fleet "$build/bench/zevo-bench-bare-fleet" \
  --fleet-window "$fleet_window" --out "$work/scale.json"
# A small site box: everything, the simulators and the fleet included, on
# three CPUs.
three_cpus=$(allowed_cpus | head -3 | paste -sd,)
echo "== scale of one host on CPUs $three_cpus"
taskset -c "$three_cpus" "$build/bench/zevo-bench-scale" --host "$build/zevo-host" --sim "$build/bacnet-sim" \
  --devices "$small_box_devices" --window "$small_box_window" --bare-fleet "$build/bench/zevo-bench-bare-fleet" \
  --fleet-window "$fleet_window" --out "$work/scale_three_cpus.json"
"$build/bench/zevo-bench-report" --round "$work/round.json" --pass "$work/pass.json" \
  --pass-one-cpu "$work/pass_one_cpu.json" --forward "$work/forward.json" \
  --scale "$work/scale.json" --scale-three-cpus "$work/scale_three_cpus.json" \
  --requests "$work/requests.json" --end-to-end "$work/end_to_end.json" --loss "$work/loss.json" \
  --machine-start "$work/machine_start" --out "$out"
