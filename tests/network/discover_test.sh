#!/usr/bin/env bash
# zevo-host discover over a real broadcast: the host's Who-Is goes to the
# directed broadcast of its one interface (it has no default route), and
# exactly the three simulators on the bridge answer, each with its own
# address and instance. Its --config output, run as it is, polls all three.
#
#   discover_test.sh ZEVO_HOST BACNET_SIM
set -euo pipefail
host_program=$1
sim_program=$2
. "$(dirname "$0")/netns.sh"

net_host_and_three_sims "$sim_program" 900

expected=$(echo "instance address vendor-id max-apdu segmentation name model"
for i in 1 2 3; do
  echo "900$i $(net_address "sim$i"):47808 0 1476 no-segmentation \"bacnet-sim 900$i\" \"bacnet-sim\""
done)
table=$(net_exec host "$host_program" discover --seconds 2) ||
  net_fail "discover found nothing: $table"
[ "$table" = "$expected" ] || net_fail "discover printed
$table
and not
$expected"
echo "discover: the three simulators, by instance"

json=$(net_exec host "$host_program" discover --seconds 2 --json)
[ "$(wc -l <<< "$json")" -eq 3 ] || net_fail "discover --json printed: $json"
for i in 1 2 3; do
  grep -qF "\"address\":\"$(net_address "sim$i"):47808\",\"instance\":900$i," <<< "$json" ||
    net_fail "discover --json lacks sim$i: $json"
done

# A range asks only the devices in it.
ranged=$(net_exec host "$host_program" discover --seconds 2 --low 9002 --high 9003 | tail -n +2 | cut -d' ' -f1 |
  paste -sd' ')
[ "$ranged" = "9002 9003" ] || net_fail "discover --low 9002 --high 9003 found: $ranged"

net_exec host "$host_program" discover --seconds 2 --config > "$net_dir/found.json"
net_exec host "$host_program" --config "$net_dir/found.json" --records "$net_dir/records.jsonl" \
  --history "$net_dir/history.db" --rounds 1 2> "$net_dir/host.err" > /dev/null ||
  net_fail "the found configuration did not poll a round of each device: $(cat "$net_dir/host.err")"
for id in 1 2 3; do
  grep -q "\"dataId\":$id," "$net_dir/records.jsonl" || net_fail "no record of data id $id"
done
echo "discover --config: a configuration that polls all three"
