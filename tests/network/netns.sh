# A small network of namespaces for one test run, sourced by the tests of
# this folder: a switch namespace holding a bridge per network, and
# stations (the host, the simulators), each a namespace of its own with a
# veth link to a bridge at an address of 198.18.N.0/24 (network N, 0 unless
# told), the range set aside for network tests. Traffic stays inside these
# namespaces: nothing is routed out of them, and they have no other link.
#
# Names carry the run's own prefix, so parallel runs never meet, and
# everything is removed when the test's shell exits, failed or not.
#
#   net_init                    checks the machine, else skips (exit 77)
#   net_station NAME LAST [N]   a namespace at 198.18.N.LAST (eth0)
#   net_link NAME LAST N        a further link of the station (eth1, ...)
#                               at 198.18.N.LAST
#   net_default_route NAME N    the station's default route into network
#                               N (via 198.18.N.254, which nobody holds)
#   net_delay NAME MS JITTER    the station's link delayed both ways
#   net_loss NAME PERCENT       that share of its packets lost, each way
#   net_loss_off NAME
#   net_exec NAME COMMAND...    a command inside the station (in the
#                               background: ip netns exec "$(net_ns NAME)"
#                               itself, so that $! is the command's pid)
#   net_address NAME            its address
#   net_host_and_three_sims SIM PREFIX
#                               the host and three simulators (below)
#
# Delay comes from vde_switch and wirefilter between a pair of tap devices
# (this kernel has no netem); wirefilter is fed by a plain pipe that never
# writes, never through dpipe, which damages packets. Loss comes from
# nftables inside the station.

net_skip_status=77

net_skip() {
  echo "network test skipped: $*"
  exit "$net_skip_status"
}

net_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

net_init() {
  [ "$(id -u)" -eq 0 ] || net_skip "building network namespaces needs root"
  local tool
  for tool in ip nft vde_switch wirefilter; do
    command -v "$tool" > /dev/null ||
      net_skip "$tool is missing (tools/install-deps.sh installs it)"
  done
  net_prefix=zevo-net-$$-$RANDOM
  net_switch=$net_prefix-switch
  net_dir=$(mktemp -d)
  net_stations=()
  trap net_cleanup EXIT
  # A test stopped by a signal (a time-out) cleans up on its way out too.
  trap 'exit 143' TERM
  trap 'exit 130' INT
  ip netns add "$net_switch" 2> /dev/null ||
    net_skip "ip netns add does not work here (a container without the right to make namespaces)"
  ip -n "$net_switch" link set lo up
  net_bridge 0
}

# The bridge of network $1, made the first time it is needed.
net_bridge() {
  ip -n "$net_switch" link show "br$1" > /dev/null 2>&1 && return
  ip -n "$net_switch" link add "br$1" type bridge
  ip -n "$net_switch" link set "br$1" up
}

net_cleanup() {
  local status=$? ns pid
  for ns in "${net_stations[@]}" "$net_switch"; do
    for pid in $(ip netns pids "$ns" 2> /dev/null); do
      kill "$pid" 2> /dev/null || true
    done
  done
  # What ignored SIGTERM (none should) goes now, before its namespace.
  sleep 0.2
  for ns in "${net_stations[@]}" "$net_switch"; do
    for pid in $(ip netns pids "$ns" 2> /dev/null); do
      kill -KILL "$pid" 2> /dev/null || true
    done
    ip netns del "$ns" 2> /dev/null || true
  done
  rm -rf "$net_dir"
  exit "$status"
}

net_ns() { echo "$net_prefix-$1"; }

net_station() {
  local name=$1 last=$2 network=${3:-0} ns
  ns=$(net_ns "$name")
  ip netns add "$ns"
  net_stations+=("$ns")
  ip -n "$ns" link set lo up
  net_link_as "$name" "$name" eth0 "$last" "$network"
  eval "net_address_$name=198.18.$network.$last"
}

net_link() {
  local name=$1 last=$2 network=$3 count
  count=$(ip -n "$(net_ns "$name")" -o link show | grep -c ': eth')
  net_link_as "$name" "$name-$network" "eth$count" "$last" "$network"
}

# Station $1's link named $2 on the switch's side and $3 on the station's,
# at 198.18.$5.$4. Each end is named inside its own namespace, so the names
# are the same in every run.
net_link_as() {
  local name=$1 outside=$2 inside=$3 last=$4 network=$5 ns
  ns=$(net_ns "$name")
  net_bridge "$network"
  ip -n "$net_switch" link add "$outside" type veth peer name "$inside" netns "$ns"
  ip -n "$net_switch" link set "$outside" master "br$network" up
  ip -n "$ns" addr add "198.18.$network.$last/24" brd + dev "$inside"
  ip -n "$ns" link set "$inside" up
}

net_default_route() {
  ip -n "$(net_ns "$1")" route add default via "198.18.$2.254"
}

net_address() { eval "echo \$net_address_$1"; }

net_exec() {
  local ns
  ns=$(net_ns "$1")
  shift
  ip netns exec "$ns" "$@"
}

# The station's veth end moves from br0 to a bridge of its own with tap A;
# vde_switch serves tap A, wirefilter joins it to tap B on br0.
net_delay() {
  local name=$1 ms=$2 jitter=$3 sw=$net_switch dir
  dir=$net_dir/vde-$name
  ip -n "$sw" link add "b-$name" type bridge
  ip -n "$sw" tuntap add "ta-$name" mode tap
  ip -n "$sw" tuntap add "tb-$name" mode tap
  ip -n "$sw" link set "$name" master "b-$name"
  ip -n "$sw" link set "ta-$name" master "b-$name"
  ip -n "$sw" link set "tb-$name" master br0
  local link
  for link in "b-$name" "ta-$name" "tb-$name"; do
    ip -n "$sw" link set "$link" up
  done
  ip netns exec "$sw" vde_switch --daemon --hub --tap "ta-$name" --sock "$dir" \
    --pidfile "$dir.pid" < /dev/null > "$dir.switch.log" 2>&1
  ip netns exec "$sw" setsid -f sh -c \
    "sleep infinity | wirefilter -v '$dir:tap://tb-$name' -d $ms+$jitter" \
    < /dev/null > "$dir.wirefilter.log" 2>&1
  # A tap's carrier comes up once a program holds it: then both ends of the
  # filter carry frames.
  local tries
  for tries in $(seq 100); do
    if ip -n "$sw" link show "ta-$name" | grep -q LOWER_UP &&
       ip -n "$sw" link show "tb-$name" | grep -q LOWER_UP; then
      return
    fi
    sleep 0.05
  done
  net_fail "the delayed link of $name did not come up: $(cat "$dir".*.log)"
}

net_loss() {
  local name=$1 percent=$2
  net_exec "$name" nft -f - << EOF
table inet zevo_loss {
  chain in { type filter hook input priority 0; numgen random mod 100 < $percent drop; }
  chain out { type filter hook output priority 0; numgen random mod 100 < $percent drop; }
}
EOF
}

net_loss_off() { net_exec "$1" nft delete table inet zevo_loss; }

# Starts bacnet-sim in station NAME on port 47808 of the station's address,
# with the further options given, and waits until it listens. Bound so, it
# also hears the broadcasts of the station's network, as field equipment
# does. Its pid lands in net_sim_pid_NAME.
net_start_sim() {
  local sim=$1 name=$2
  shift 2
  local out=$net_dir/sim-$name.out
  # Not through net_exec: a function run in the background is a subshell,
  # and $! would be the subshell's pid, not the simulator's.
  ip netns exec "$(net_ns "$name")" "$sim" --bind "$(net_address "$name"):47808" "$@" > "$out" 2>&1 &
  eval "net_sim_pid_$name=$!"
  local tries
  for tries in $(seq 100); do
    grep -qs '^listening ' "$out" && return
    sleep 0.05
  done
  net_fail "bacnet-sim in $name did not start: $(cat "$out")"
}

# The network most tests of this folder start from: net_init, the host at
# 198.18.0.1 and three simulators, sim1 to sim3 at 198.18.0.11 to .13,
# each started with device instance $2 followed by its number (9001 to
# 9003 for 900) and the further options given.
#
#   net_host_and_three_sims BACNET_SIM INSTANCE_PREFIX [OPTION]...
net_host_and_three_sims() {
  local sim=$1 prefix=$2 i
  shift 2
  net_init
  net_station host 1
  for i in 1 2 3; do
    net_station "sim$i" "1$i"
    net_start_sim "$sim" "sim$i" --device-instance "$prefix$i" "$@"
  done
}

# Waits up to $2 seconds until file $1 has a line matching the extended
# regular expression $3.
net_wait_for_line() {
  local file=$1 seconds=$2 pattern=$3 tries
  for tries in $(seq $((seconds * 10))); do
    grep -qE "$pattern" "$file" 2> /dev/null && return
    sleep 0.1
  done
  return 1
}

# Standard input's lines, each with the time it was read (seconds since
# the epoch, microseconds) in front.
net_timestamp_lines() {
  local line
  while IFS= read -r line; do
    printf '%s %s\n' "$EPOCHREALTIME" "$line"
  done
}

# The plug-in prints "ADDRESS get TYPE INSTANCE value:V" for every answer,
# ADDRESS as the configuration wrote it; a pass runs from binary input
# 3000253 to analog input 3000247. From the time-stamped output $1 (see
# net_timestamp_lines), for the device at address $2: the passes completed,
# the longest pass and the pauses between a completed pass and the next
# pass's first answer, in seconds. A pass that fails shows as a long pause.
net_passes() {
  awk -v address="$2" '
    ($2 != address && $2 != address ":47808") || $3 != "get" { next }
    $4 == 3 && $5 == 3000253 {
      if (last_end != "") { pauses = pauses sprintf(" %.3f", $1 - last_end) }
      start = $1; count = 1; next
    }
    { count++ }
    $4 == 0 && $5 == 3000247 && count == 23 {
      complete++; last_end = $1
      if ($1 - start > longest) { longest = $1 - start }
    }
    END { printf "%d %.3f%s\n", complete, longest, pauses }
  ' "$1"
}

# From output $1, station $2's device completed at least $3 passes, each
# pause between them lay from $4 to $5 s, and its longest pass took at
# least $6 s.
net_expect_passes() {
  local out=$1 name=$2 least_passes=$3 low=$4 high=$5 least=$6 complete longest pauses pause
  read -r complete longest pauses <<< "$(net_passes "$out" "$(net_address "$name")")"
  [ "$complete" -ge "$least_passes" ] || net_fail "$name: $complete complete passes, not $least_passes or more"
  for pause in $pauses; do
    awk -v p="$pause" -v lo="$low" -v hi="$high" 'BEGIN { exit !(p >= lo && p <= hi) }' ||
      net_fail "$name: a pause of $pause s between passes, not $low to $high s (all: $pauses)"
  done
  awk -v l="$longest" -v least="$least" 'BEGIN { exit !(l >= least) }' ||
    net_fail "$name: its longest pass took $longest s, less than $least s"
  echo "$name: $complete complete passes, the longest $longest s, pauses:$pauses"
}
