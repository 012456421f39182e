#!/usr/bin/env bash
# Log rotation: the records, events and plug-in output files are renamed
# while the host runs, then SIGHUP. The renamed files stop growing, new
# files of the old names take the lines from then on, no plug-in line is
# cut in two by the swap, and the run goes on to end cleanly.
#
#   reopen_on_hangup_test.sh ZEVO_HOST BACNET_SIM
set -euo pipefail
host_program=$1
sim_program=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2> /dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

# Waits up to $2 seconds until file $1 has at least $3 lines.
wait_for_lines() {
  local tries
  for tries in $(seq $(($2 * 10))); do
    [ "$(wc -l < "$1" 2> /dev/null || echo 0)" -ge "$3" ] && return
    sleep 0.1
  done
  return 1
}

"$sim_program" --bind 127.0.0.1:0 > "$scratch/sim.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q '^listening ' "$scratch/sim.out" && break
  sleep 0.05
done
sim_address=$(sed -n 's/^listening //p' "$scratch/sim.out")
[ -n "$sim_address" ] || fail "bacnet-sim did not start: $(cat "$scratch/sim.out")"
echo "{ \"devices\": [ { \"dataId\": 7, \"address\": \"$sim_address\" } ] }" > "$scratch/host.json"

cd "$scratch"
"$host_program" --config host.json --records records.jsonl --events events.jsonl --history history.db \
  --plugin-output plugin.log > host.out 2> host.err &
host=$!
pids+=("$host")
wait_for_lines records.jsonl 10 1 || fail "no record: $(cat host.err)"

mv records.jsonl records.jsonl.1
mv events.jsonl events.jsonl.1
mv plugin.log plugin.log.1
kill -HUP "$host"
wait_for_lines records.jsonl 15 1 || fail "no new records file after SIGHUP: $(cat host.err)"
wait_for_lines events.jsonl 5 1 || fail "no new events file after SIGHUP: $(cat host.err)"
wait_for_lines plugin.log 5 1 || fail "no new plug-in output file after SIGHUP: $(cat host.err)"
rotated_records=$(wc -l < records.jsonl.1)
rotated_events=$(wc -l < events.jsonl.1)
rotated_plugin=$(wc -l < plugin.log.1)
# Another round: it lands in the new files only.
wait_for_lines records.jsonl 15 2 || fail "the new records file stopped: $(cat host.err)"
[ "$(wc -l < records.jsonl.1)" -eq "$rotated_records" ] || fail "the renamed records file still grows"
[ "$(wc -l < events.jsonl.1)" -eq "$rotated_events" ] || fail "the renamed events file still grows"
[ "$(wc -l < plugin.log.1)" -eq "$rotated_plugin" ] || fail "the renamed plug-in output file still grows"
# Every line of the plug-in, in either file, is one of its polling lines
# whole: the swap of the descriptor came between two lines, never in one.
[ "$(tail -c 1 plugin.log.1 | od -An -c | tr -d ' ')" = '\n' ] || fail "plugin.log.1 ends in a cut line"
# (A pass that fails on a loaded machine has lines of its own.)
torn=$(cat plugin.log.1 plugin.log | grep -vE '^([0-9.]+:[0-9]+ get [0-9]+ [0-9]+ value:[-0-9.e+a-z]+|vatu_korm1::RefreshStatus|rvSize is [0-9]+|data_id:7 model:vatu_korm1 b ini not found|parse ini/yaml filename:|send failed|receive failed|vatu_korm1 7 sampling pass failed(: .+)?)$' || true)
[ -z "$torn" ] || fail "plug-in lines not whole: $torn"
[ ! -s host.out ] || fail "plug-in lines on standard output with --plugin-output: $(head -3 host.out)"
grep -qxF "zevo-host: plugin.log: reopened" host.err || fail "no 'reopened' line for plugin.log: $(cat host.err)"
grep -qxF "zevo-host: records.jsonl: reopened" host.err || fail "no 'reopened' line: $(cat host.err)"
kill -TERM "$host"
wait "$host" || fail "zevo-host ended with status $? after the rotation: $(cat host.err)"
echo "SIGHUP: the renamed files stopped at $rotated_records records, $rotated_events events and $rotated_plugin plug-in lines; the new ones took the next round"
