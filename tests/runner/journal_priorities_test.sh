#!/usr/bin/env bash
# Under the systemd journal (JOURNAL_STREAM names standard error's file by
# device and inode) each of the runner's lines starts with its syslog
# priority: <3> what stops it, <4> a device offline, <6> online again and
# the rest. A JOURNAL_STREAM that names another file changes nothing.
#
#   journal_priorities_test.sh ZEVO_HOST BACNET_SIM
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
cd "$scratch"

# What systemd would set for standard error on file $1.
stream_of() { stat -c '%d:%i' "$1"; }

# Waits up to $2 seconds until file $1 has a line matching $3.
wait_for_line() {
  for _ in $(seq $(($2 * 10))); do
    grep -qE "$3" "$1" 2> /dev/null && return
    sleep 0.1
  done
  return 1
}

# Refused at the start: a configuration that is no JSON, bad usage of the
# host and of a command. $1 the name, then zevo-host's arguments.
echo '{' > broken.json
: > other.err
expect_refusal() {
  local name=$1 status
  shift
  : > "$name.err"
  status=0
  JOURNAL_STREAM=$(stream_of "$name.err") "$host_program" "$@" 2> "$name.err" || status=$?
  [ "$status" -eq 2 ] || fail "$name: status $status, not 2: $(cat "$name.err")"
  [ -s "$name.err" ] || fail "$name: nothing on standard error"
  if grep -v '^<3>zevo-host' "$name.err"; then
    fail "$name: a line above is not an error for the journal"
  fi
  status=0
  JOURNAL_STREAM=$(stream_of other.err) "$host_program" "$@" 2> "$name.plain.err" || status=$?
  [ "$status" -eq 2 ] || fail "$name: status $status, not 2, with another file's JOURNAL_STREAM"
  sed 's/^<3>//' "$name.err" | cmp -s - "$name.plain.err" ||
    fail "$name: with another file's JOURNAL_STREAM the lines are not the plain ones: $(cat "$name.plain.err")"
}
expect_refusal config --config broken.json
expect_refusal usage --round 1
expect_refusal command probe

# A device whose equipment goes away and comes back, on a port outside
# the kernel's ephemeral range, which no port-0 bind of another test can
# take while it is down. A port another test holds is tried again.
read -r ephemeral_first _ < /proc/sys/net/ipv4/ip_local_port_range
[ "$ephemeral_first" -gt 1025 ] || fail "the ephemeral port range starts at $ephemeral_first: no port below it"
sim_address=
for _ in $(seq 20); do
  port=$((1024 + RANDOM % (ephemeral_first - 1024)))
  "$sim_program" --bind "127.0.0.1:$port" > sim.out 2>&1 &
  sim=$!
  pids+=("$sim")
  for _ in $(seq 100); do
    grep -q '^listening ' sim.out && break
    kill -0 "$sim" 2> /dev/null || break
    sleep 0.1
  done
  if grep -qx "listening 127.0.0.1:$port" sim.out; then
    sim_address=127.0.0.1:$port
    break
  fi
  kill "$sim" 2> /dev/null || true
done
[ -n "$sim_address" ] || fail "bacnet-sim found no free port below $ephemeral_first: $(cat sim.out)"
echo "{ \"devices\": [ { \"dataId\": 7, \"address\": \"$sim_address\", \"apduTimeoutMs\": 1000, \"apduRetries\": 1 } ] }" \
  > host.json
: > host.err
JOURNAL_STREAM=$(stream_of host.err) "$host_program" --config host.json --records records.jsonl --history history.db \
  > /dev/null 2> host.err &
host=$!
pids+=("$host")
wait_for_line records.jsonl 30 . || fail "no record: $(cat host.err)"
kill "$sim"
wait "$sim" || true
wait_for_line host.err 60 ': offline: ' || fail "no offline line: $(cat host.err)"
"$sim_program" --bind "$sim_address" > sim-again.out 2>&1 &
pids+=($!)
wait_for_line host.err 60 ': online again' || fail "no online again line: $(cat host.err)"
kill -TERM "$host"
wait "$host" || fail "zevo-host ended with status $?: $(cat host.err)"

grep -qE '^<4>zevo-host: data id 7 \([^)]*\): offline: ' host.err || fail "the offline line is no warning: $(cat host.err)"
grep -qE '^<6>zevo-host: data id 7 \([^)]*\): online again ' host.err ||
  fail "the online again line is no information: $(cat host.err)"
if grep -vE '^<[346]>zevo-host: ' host.err; then
  fail "a line above has no priority"
fi
echo "journal: $(wc -l < host.err) lines of a run with their priorities; refusals as errors"
