#!/usr/bin/env bash
# Two devices with one instance: both answer the host's broadcast Who-Is.
# The device by instance polls the one that answered first, and the host
# says once which other address answered too, naming the data id, the
# instance and both addresses.
#
#   duplicate_instance_test.sh ZEVO_HOST BACNET_SIM
set -euo pipefail
host_program=$1
sim_program=$2
. "$(dirname "$0")/netns.sh"

net_init
net_station host 1
net_station sim1 11
net_station sim2 12
net_start_sim "$sim_program" sim1 --device-instance 7001
net_start_sim "$sim_program" sim2 --device-instance 7001

cat > "$net_dir/host.json" << EOF_CONFIG
{ "discoveryTimeoutMs": 1000, "devices": [ { "dataId": 1, "deviceInstance": 7001 } ] }
EOF_CONFIG
records=$net_dir/records.jsonl
errors=$net_dir/host.err
ip netns exec "$(net_ns host)" "$host_program" --config "$net_dir/host.json" --records "$records" \
  --history "$net_dir/history.db" --rounds 2 --seconds 60 > /dev/null 2> "$errors" ||
  net_fail "zevo-host ended with status $?: $(cat "$errors")"

first=$(grep -c '"dataId":1,' "$records") || true
[ "$first" -ge 2 ] || net_fail "data id 1 completed $first rounds: $(cat "$errors")"
one=$(net_address sim1):47808
two=$(net_address sim2):47808
told=$(grep -E '^zevo-host: data id 1: device instance 7001 answered from ' "$errors" || true)
[ "$(printf '%s\n' "$told" | grep -c .)" -eq 1 ] ||
  net_fail "not one line on the second answer: $(cat "$errors")"
[ "$told" = "zevo-host: data id 1: device instance 7001 answered from $two too; polling $one, which answered first" ] ||
  [ "$told" = "zevo-host: data id 1: device instance 7001 answered from $one too; polling $two, which answered first" ] ||
  net_fail "the line names not both addresses: $told"
polled=${told##*polling }
polled=${polled%%,*}
grep -qxF "zevo-host: data id 1: device instance 7001 found at $polled" "$errors" &&
  net_fail "a device found at the start was reported as found later: $(cat "$errors")"
echo "two answers for instance 7001: polled $polled and said so once: $told"
