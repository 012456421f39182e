#!/usr/bin/env bash
# zevo-host discover over a real broadcast: the host's Who-Is goes to the
# directed broadcast of its one interface (it has no default route), and
# exactly the three simulators on the bridge answer, each with its own
# address and instance. Its --config output, run as it is, polls all three,
# and names them and their points, with the analog inputs' units, in the
# live view.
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

# The configuration names each device and point as the equipment does, the
# analog inputs with their units, and the live view shows them.
net_exec host "$host_program" discover --seconds 2 --config > "$net_dir/found.json"
ip netns exec "$(net_ns host)" "$host_program" --config "$net_dir/found.json" --history "$net_dir/live.db" \
  --http 127.0.0.1:8080 --seconds 60 > /dev/null 2> "$net_dir/live.err" &
live_pid=$!
net_wait_for_line "$net_dir/live.err" 20 '^zevo-host: live view at ' ||
  net_fail "the found configuration did not start the live view: $(cat "$net_dir/live.err")"
# The namespace's loopback is the test's own: port 8080 is free there.
devices=$(net_exec host bash -c 'exec 3<> /dev/tcp/127.0.0.1/8080 &&
  printf "GET /api/devices HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nConnection: close\r\n\r\n" >&3 && cat <&3')
kill "$live_pid"
wait "$live_pid" || true
for i in 1 2 3; do
  grep -qF "{\"dataId\":$i,\"name\":\"bacnet-sim 900$i\"," <<< "$devices" ||
    net_fail "/api/devices lacks the name of data id $i: $devices"
done
for label in '"bi3000253":{"name":"BI 3000253","units":null}' \
  '"ai3000244":{"name":"AI 3000244","units":"degrees-celsius"}' \
  '"ai3000245":{"name":"AI 3000245","units":"percent-relative-humidity"}' \
  '"ai3000246":{"name":"AI 3000246","units":"volts"}' \
  '"ai3000247":{"name":"AI 3000247","units":"amperes"}'; do
  [ "$(grep -oF "$label" <<< "$devices" | wc -l)" -eq 3 ] ||
    net_fail "/api/devices has not $label for each device: $devices"
done
echo "discover --config: names and units that the live view shows"
