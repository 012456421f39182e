#!/usr/bin/env bash
# zevo-host discover on a host with two networks, a BACnet one (0) and an
# office one (1) that the default route leads into: each Who-Is goes to
# one network only, the one the options name, and the devices of the
# other never hear it. Then what a search says when nobody answers, when
# its devices do not give their names, and a simulator on a /32 address,
# which has no broadcast address to hear.
#
#   discover_one_network_test.sh ZEVO_HOST BACNET_SIM
set -euo pipefail
host_program=$1
sim_program=$2
. "$(dirname "$0")/netns.sh"

net_init
net_station host 1 0
net_link host 1 1
net_default_route host 1
for i in 1 2; do
  net_station "sim$i" "1$i" 0
  net_start_sim "$sim_program" "sim$i" --device-instance "900$i"
done
net_station office 13 1
net_start_sim "$sim_program" office --device-instance 9103

header="instance address vendor-id max-apdu segmentation name model"
# The instances that discover with options $@ lists, one line.
found() {
  local out
  out=$(net_exec host "$host_program" discover --seconds 1 "$@") ||
    net_fail "discover $* found nothing: $out"
  [ "$(head -n 1 <<< "$out")" = "$header" ] || net_fail "discover $* printed no header: $out"
  tail -n +2 <<< "$out" | cut -d' ' -f1 | paste -sd,
}

while read -r expected options; do
  # shellcheck disable=SC2086 # the options are words
  got=$(found $options)
  [ "$got" = "$expected" ] || net_fail "discover $options found '$got', not '$expected'"
  echo "discover $options: $got"
done << 'CASES'
9103 --bind 0.0.0.0:0
9001,9002 --interface eth0
9001,9002 --bind 198.18.0.1:0
9103 --bind 198.18.1.1:0
9103 --interface eth1 --bind 198.18.1.1:0
CASES

# Nobody answers a range that holds no device.
status=0
net_exec host "$host_program" discover --seconds 1 --low 5 --high 5 > "$net_dir/none.out" 2> "$net_dir/none.err" ||
  status=$?
[ "$status" -eq 1 ] && [ ! -s "$net_dir/none.out" ] &&
  [ "$(cat "$net_dir/none.err")" = "zevo-host: no device answered within 1 s" ] ||
  net_fail "a search nobody answered: status $status, printed '$(cat "$net_dir/none.out")' and '$(cat "$net_dir/none.err")'"
echo "nobody answered: said so, status 1"

# Where no network can be told, the search says why before it sends.
while IFS='|' read -r options message; do
  status=0
  # shellcheck disable=SC2086 # the options are words
  net_exec host "$host_program" discover --seconds 1 $options > /dev/null 2> "$net_dir/refused.err" || status=$?
  [ "$status" -eq 1 ] && grep -qF "$message" "$net_dir/refused.err" ||
    net_fail "discover $options: status $status, said '$(cat "$net_dir/refused.err")', not '$message'"
done << 'CASES'
--interface lo|zevo-host discover: interface lo (127.0.0.1) has no broadcast address
--interface eth1 --bind 198.18.0.1:0|zevo-host discover: 198.18.0.1 is not an address of interface eth1
--interface eth9|zevo-host discover: no interface eth9 with an IPv4 address is up
CASES
# A station on both networks without a default route cannot tell which
# to ask: it says so rather than ask both.
net_station twohomed 2 0
net_link twohomed 2 1
status=0
net_exec twohomed "$host_program" discover --seconds 1 > /dev/null 2> "$net_dir/refused.err" || status=$?
[ "$status" -eq 1 ] && grep -qF 'no default route to tell which of 2 networks to ask' "$net_dir/refused.err" ||
  net_fail "discover on two networks without a default route: status $status, said '$(cat "$net_dir/refused.err")'"
echo "no network to ask: said why, status 1"

# Six devices that answer Who-Is and never their Device object (the
# simulator's instance faults hold for the Device instance too): their
# names are read side by side, and the search ends one read's wait (3 s)
# after its second, not 6 s per device after it.
for i in 1 2 3 4 5 6; do
  net_station "mute$i" "2$i" 0
  net_start_sim "$sim_program" "mute$i" --device-instance "800$i" --drop-instance "800$i"
done
started=$EPOCHREALTIME
out=$(net_exec host "$host_program" discover --interface eth0 --seconds 1 --low 8001 --high 8006) ||
  net_fail "discover found none of the mute devices: $out"
took=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
expected=$(echo "$header"
  for i in 1 2 3 4 5 6; do
    echo "800$i $(net_address "mute$i"):47808 0 1476 no-segmentation not-read not-read"
  done)
[ "$out" = "$expected" ] || net_fail "discover of the mute devices printed
$out
and not
$expected"
# 1 s of search and 3 s of reads; one at a time they took 37 s.
awk -v t="$took" 'BEGIN { exit !(t < 20) }' || net_fail "discover of six mute devices took $took s"
echo "six mute devices listed as not read after $took s"

# A simulator on an address of its own (a /32), whose network has no
# broadcast address: it starts, and answers a Who-Is sent to it.
net_station lone 30 0
net_exec lone ip addr add 198.18.0.50/32 brd + dev eth0
ip netns exec "$(net_ns lone)" "$sim_program" --bind 198.18.0.50:47808 --device-instance 9050 \
  > "$net_dir/lone.out" 2>&1 &
net_wait_for_line "$net_dir/lone.out" 10 '^listening 198\.18\.0\.50:47808$' ||
  net_fail "bacnet-sim on a /32 did not start: $(cat "$net_dir/lone.out")"
# Nothing to hear, so nothing it failed to hear.
! grep -q 'cannot hear' "$net_dir/lone.out" || net_fail "bacnet-sim on a /32: $(cat "$net_dir/lone.out")"
out=$(net_exec host "$host_program" discover --seconds 1 --to 198.18.0.50) ||
  net_fail "the simulator on a /32 did not answer: $out"
grep -q '^9050 198\.18\.0\.50:47808 ' <<< "$out" || net_fail "discover --to 198.18.0.50 printed: $out"
echo "a simulator on a /32 address answers"
