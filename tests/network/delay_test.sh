#!/usr/bin/env bash
# Three devices on one bridge, one of them behind a link that delays every
# frame 200 ms ± 50 ms each way. Every device completes its passes, and
# each pass is followed by the device's 5 s pause: the next pass's first
# answer comes 5 s plus one round trip after the last answer of the pass
# before, whatever the pass took.
#
#   delay_test.sh ZEVO_HOST BACNET_SIM
set -euo pipefail
host_program=$1
sim_program=$2
. "$(dirname "$0")/netns.sh"

net_host_and_three_sims "$sim_program" 100
net_delay sim1 200 50

cat > "$net_dir/host.json" << EOF
{ "devices": [
  { "dataId": 1, "address": "$(net_address sim1):47808" },
  { "dataId": 2, "address": "$(net_address sim2):47808" },
  { "dataId": 3, "address": "$(net_address sim3)" } ] }
EOF
net_exec host timeout 120 "$host_program" --config "$net_dir/host.json" \
  --records "$net_dir/records.jsonl" --history "$net_dir/history.db" --rounds 2 \
  2> "$net_dir/host.err" | net_timestamp_lines > "$net_dir/host.out" ||
  net_fail "zevo-host did not complete 2 rounds of each device: $(cat "$net_dir/host.err")"

# A round trip over the delayed link takes 300 to 500 ms: its pass of 23
# requests takes at least 22 of them, and its pauses show one. The others'
# pauses are 5 s give or take the reading of their lines.
net_expect_passes "$net_dir/host.out" sim1 2 5.3 6.2 6.6
net_expect_passes "$net_dir/host.out" sim2 2 4.9 5.6 0
net_expect_passes "$net_dir/host.out" sim3 2 4.9 5.6 0
for id in 1 2 3; do
  grep -q "\"dataId\":$id," "$net_dir/records.jsonl" || net_fail "no record of data id $id"
done
if grep -E 'offline|pass failed' "$net_dir/host.err"; then
  net_fail "a pass failed over the delayed link"
fi
echo "delayed link: every pass completed, each followed by the 5 s pause"
