#!/usr/bin/env bash
# Every example configuration of the settings reference loads as it is and
# its device completes a round against bacnet-sim (on a free loopback port
# in place of the examples' 47808), with the dictionary of examples/ini in
# the working directory, as the reference tells a user to put it. Each
# example's settings show in the line the plug-in logs for them.
#
#   settings_examples_test.sh ZEVO_HOST BACNET_SIM EXAMPLES_DIR
set -euo pipefail
host_program=$1
sim_program=$2
examples=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d)
sim_pid=
cleanup() {
  [ -z "$sim_pid" ] || kill "$sim_pid" 2> /dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

"$sim_program" --bind 127.0.0.1:0 > "$scratch/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  grep -q '^listening ' "$scratch/sim.out" && break
  sleep 0.05
done
sim_address=$(sed -n 's/^listening //p' "$scratch/sim.out")
[ -n "$sim_address" ] || fail "bacnet-sim did not start: $(cat "$scratch/sim.out")"

cp -r "$examples/ini" "$scratch/ini"
cases=(
  "mode1.json|first:supply_temp second:010101001 name:Supply air temperature"
  "mode3.json|brenik:supply_temp:A0101;010101001;1; level:2 value:21.5"
  "mode5.json|InitSetting 5 b_mode_:5"
)
[ "$(find "$examples" -maxdepth 1 -name '*.json' | wc -l)" -eq ${#cases[@]} ] ||
  fail "an example of $examples has no case here"
for case in "${cases[@]}"; do
  example=${case%%|*} expected=${case#*|}
  sed "s/127\.0\.0\.1:47808/$sim_address/" "$examples/$example" > "$scratch/$example"
  (cd "$scratch" && timeout 60 "$host_program" --config "$example" --history history.db --rounds 1 \
    > "$example.out" 2> "$example.err") ||
    fail "$example: zevo-host failed: $(cat "$scratch/$example.err")"
  ! grep -q 'failed' "$scratch/$example.err" || fail "$example: $(cat "$scratch/$example.err")"
  grep -qxF "$expected" "$scratch/$example.out" ||
    fail "$example: no line '$expected' in: $(head -20 "$scratch/$example.out")"
  echo "$example: loaded, one round, '$expected'"
done
