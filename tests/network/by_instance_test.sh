#!/usr/bin/env bash
# Devices by instance: three simulators answer the host's broadcast Who-Is
# at the start and are polled at the addresses of their I-Am; a fourth,
# started 40 s later, is reported once as not found, asked for again every
# 30 s, and polled once it answers, while the others poll on.
#
#   by_instance_test.sh ZEVO_HOST BACNET_SIM
set -euo pipefail
host_program=$1
sim_program=$2
. "$(dirname "$0")/netns.sh"

net_host_and_three_sims "$sim_program" 700
net_station sim4 14

cat > "$net_dir/host.json" << EOF_CONFIG
{ "discoveryTimeoutMs": 1000,
  "devices": [
  { "dataId": 1, "deviceInstance": 7001 },
  { "dataId": 2, "deviceInstance": 7002 },
  { "dataId": 3, "deviceInstance": 7003 },
  { "dataId": 4, "deviceInstance": 7004 } ] }
EOF_CONFIG
records=$net_dir/records.jsonl
errors=$net_dir/host.err
ip netns exec "$(net_ns host)" "$host_program" --config "$net_dir/host.json" --records "$records" \
  --history "$net_dir/history.db" --seconds 120 > /dev/null 2> "$errors" &
host_pid=$!
started=$SECONDS

for id in 1 2 3; do
  net_wait_for_line "$records" 8 "\"dataId\":$id," ||
    net_fail "data id $id was not polled after the first Who-Is: $(cat "$errors")"
done
grep -qxF 'zevo-host: data id 4: device instance 7004 not found; asking again every 30 s' "$errors" ||
  net_fail "no 'not found' line for data id 4: $(cat "$errors")"
if grep -E 'data id [123]: device instance' "$errors"; then
  net_fail "a device found at the start was reported"
fi
echo "three devices found by their I-Am and polled, the fourth reported"

sleep $((40 - (SECONDS - started)))
net_start_sim "$sim_program" sim4 --device-instance 7004
net_wait_for_line "$records" 45 '"dataId":4,' ||
  net_fail "data id 4 was not polled after its simulator started: $(cat "$errors")"
found_after=$((SECONDS - started))
grep -qxF "zevo-host: data id 4: device instance 7004 found at $(net_address sim4):47808" "$errors" ||
  net_fail "no 'found at' line for data id 4: $(cat "$errors")"
[ "$(grep -c 'not found' "$errors")" -eq 1 ] || net_fail "the 'not found' line came more than once: $(cat "$errors")"
# The re-asks come 30 s apart: the one after the simulator's start is the
# one at about 61 s.
[ "$found_after" -ge 58 ] && [ "$found_after" -le 75 ] ||
  net_fail "data id 4 polled ${found_after}s after the start, not at the Who-Is of about 61 s"
kill -TERM "$host_pid"
wait "$host_pid" || net_fail "zevo-host ended with status $? on SIGTERM: $(cat "$errors")"
for id in 1 2 3; do
  rounds=$(grep -c "\"dataId\":$id," "$records")
  [ "$rounds" -ge 11 ] || net_fail "data id $id completed $rounds rounds while the fourth was sought"
done
echo "the fourth device found ${found_after}s after the start and polled; the others kept polling"
