#!/usr/bin/env bash
# Three devices on one bridge; for a spell, one link loses 30 % of its
# frames each way. That device goes offline (one line, with the cause) and,
# once the loss ends, online again; the other two complete every pass,
# each followed by the 5 s pause, throughout. (A pass reads 23 points and
# ends at the first one lost, so under 30 % loss a pass all but never
# completes: the device comes back when the loss ends. Its requests are
# not retried, which would let some passes through.)
#
#   loss_test.sh ZEVO_HOST BACNET_SIM
set -euo pipefail
host_program=$1
sim_program=$2
. "$(dirname "$0")/netns.sh"

net_host_and_three_sims "$sim_program" 800

cat > "$net_dir/host.json" << EOF_CONFIG
{ "devices": [
  { "dataId": 1, "address": "$(net_address sim1):47808", "apduTimeoutMs": 500 },
  { "dataId": 2, "address": "$(net_address sim2):47808", "apduTimeoutMs": 500 },
  { "dataId": 3, "address": "$(net_address sim3):47808", "apduTimeoutMs": 500, "apduRetries": 0 } ] }
EOF_CONFIG
records=$net_dir/records.jsonl
errors=$net_dir/host.err
# Through a pipe, the host's pid is not $!: the test ends it by its
# namespace's pid instead.
ip netns exec "$(net_ns host)" "$host_program" --config "$net_dir/host.json" --records "$records" \
  --history "$net_dir/history.db" --seconds 90 2> "$errors" | net_timestamp_lines > "$net_dir/host.out" &
host_output=$!
for id in 1 2 3; do
  net_wait_for_line "$records" 8 "\"dataId\":$id," || net_fail "data id $id polled nothing: $(cat "$errors")"
done

address3="$(net_address sim3):47808"
net_loss sim3 30
net_wait_for_line "$errors" 20 "^zevo-host: data id 3 \\($address3\\): offline: time-out after 500 ms at (binary|analog)-input [0-9]+$" ||
  net_fail "data id 3 did not go offline under 30 % loss: $(cat "$errors")"
# A while of failed passes, then the loss ends.
sleep 8
net_loss_off sim3
net_wait_for_line "$errors" 20 "^zevo-host: data id 3 \\($address3\\): online again after [0-9]+ failed passes$" ||
  net_fail "data id 3 did not come online again after the loss: $(cat "$errors")"
# One pass more of the others after the device is back.
sleep 6
kill -TERM "$(ip netns pids "$(net_ns host)")"
wait "$host_output"

[ "$(grep -c 'data id 3 .*offline' "$errors")" -eq 1 ] || net_fail "more than one offline line: $(cat "$errors")"
if grep -E 'data id [12] ' "$errors"; then
  net_fail "a device on a sound link failed a pass"
fi
grep -E 'data id 3' "$errors" | sed 's/^/loss: /'
for name in sim1 sim2; do
  net_expect_passes "$net_dir/host.out" "$name" 5 4.9 5.6 0
done
echo "30 % loss on one link: that device offline and online again, the other two kept every cycle"
