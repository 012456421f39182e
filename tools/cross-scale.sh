#!/usr/bin/env bash
# How many devices the armhf host starts and polls in its 32-bit address
# space, under qemu-arm: for each N, one armhf zevo-host with N devices
# against ceil(N / 200) armhf bacnet-sim processes on loopback, until every
# device has completed a round (or LIMIT seconds have passed).
#
#   tools/cross-scale.sh [--thread-stack-kib K] [--limit S] N...
#
# Prints per N the devices started, those not created (their thread could
# not start), those that completed a round, the time that took, the host's
# own resident size at its largest (per device too) and the most of its
# 4 GiB address space it had mapped. The host's address space sits at a
# fixed place in qemu's (-B), so the resident pages of that range are what
# the armhf host itself holds. qemu's own memory beside it (about 1.9 MiB per
# emulated thread, its state of each CPU) is printed too: that is what
# limits N on the machine running qemu, not on the box. Should the machine's
# available memory fall below 3 GiB, the run of that N is stopped and says
# so, rather than starve the machine. Fails when a device neither completed
# a round nor was reported not created, when the exit status does not match
# (0 exactly when every device completed a round), or, without
# --thread-stack-kib, when any device was left out.
# Needs the armhf build of tools/cross-test.sh (build-armhf, its sysroot).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${CROSS_BUILD_DIR:-$root/build-armhf}
sysroot=${CROSS_SYSROOT:-$root/build-sysroots/armhf}
stack_kib=
limit=300
while [ $# -gt 0 ]; do
  case "$1" in
    --thread-stack-kib) stack_kib=$2; shift 2 ;;
    --limit) limit=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--thread-stack-kib K] [--limit S] N..." >&2; exit 2; }
# The field devices' core, as the cross test runs them.
emulator=(qemu-arm -L "$sysroot" -cpu cortex-a7)
# Where the host's 4 GiB of guest addresses start in qemu's address space:
# far from where Linux puts a 64-bit process's own mappings.
guest_base=0x100000000000
min_available_kib=$((3 * 1024 * 1024))
devices_per_sim=200

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

start_sims() {
  local count=$1 k
  sims=()
  for ((k = 0; k < count; k++)); do
    "${emulator[@]}" "$build/bacnet-sim" --bind 127.0.0.1:0 --device-instance $((9000 + k)) \
      > "$work/sim$k.out" 2>&1 &
    pids+=($!)
  done
  for ((k = 0; k < count; k++)); do
    for _ in $(seq 300); do
      grep -q '^listening ' "$work/sim$k.out" && break
      sleep 0.1
    done
    sims+=("$(sed -n 's/^listening //p' "$work/sim$k.out")")
    [ -n "${sims[$k]}" ] || { echo "cross-scale: bacnet-sim $k did not start" >&2; exit 1; }
  done
}

write_config() {
  local count=$1 k
  {
    echo '{"bind": "127.0.0.1:0", "devices": ['
    for ((k = 0; k < count; k++)); do
      printf '%s{"dataId": %d, "address": "%s"}\n' "$([ "$k" -gt 0 ] && echo ,)" $((k + 1)) \
        "${sims[$((k / devices_per_sim))]}"
    done
    echo ']}'
  } > "$work/site.json"
}

failed=0
for n in "$@"; do
  start_sims $(((n + devices_per_sim - 1) / devices_per_sim))
  write_config "$n"
  rm -f "$work"/records.jsonl "$work"/history.db*
  started_at=$(date +%s.%N)
  (cd "$work" && exec "${emulator[@]}" -B "$guest_base" "$build/zevo-host" --config site.json --rounds 1 --seconds "$limit" \
    --history history.db --records records.jsonl ${stack_kib:+--thread-stack-kib "$stack_kib"} \
    > /dev/null 2> host.err) &
  host=$!
  pids+=("$host")
  guest_peak_kib=0
  mapped_peak_kib=0
  qemu_peak_kib=0
  short_of_memory=
  while kill -0 "$host" 2>/dev/null; do
    # Resident KiB inside the guest's range and outside it, and the guest's
    # address space in use (qemu keeps the unused rest as one ---p range).
    read -r guest_kib other_kib mapped_kib < <(awk -v base="${guest_base#0x}" '
      /^[0-9a-f]+-[0-9a-f]+ / { split($1, range, "-"); start = range[1]
        guest = length(start) == length(base) && substr(start, 1, 4) == substr(base, 1, 4)
        usable = $2 != "---p" }
      /^Size:/ { if (guest && usable) mapped += $2 }
      /^Rss:/ { if (guest) inside += $2; else outside += $2 }
      END { print inside + 0, outside + 0, mapped + 0 }' "/proc/$host/smaps" 2>/dev/null || echo 0 0 0)
    guest_peak_kib=$((guest_kib > guest_peak_kib ? guest_kib : guest_peak_kib))
    mapped_peak_kib=$((mapped_kib > mapped_peak_kib ? mapped_kib : mapped_peak_kib))
    qemu_peak_kib=$((other_kib > qemu_peak_kib ? other_kib : qemu_peak_kib))
    available=$(sed -n 's/^MemAvailable:\s*\([0-9]*\) kB/\1/p' /proc/meminfo)
    if [ "$available" -lt "$min_available_kib" ]; then
      short_of_memory=1
      kill "$host" 2>/dev/null || true
    fi
    sleep 0.5
  done
  status=0
  wait "$host" || status=$?
  seconds=$(awk -v from="$started_at" -v to="$(date +%s.%N)" 'BEGIN { print to - from }')
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  pids=()

  not_created=$(grep -c ': not created: cannot start its thread: ' "$work/host.err" || true)
  completed=$(grep -o '"dataId":[0-9]*' "$work/records.jsonl" 2>/dev/null | sort -u | wc -l)
  reason=$(sed -n 's/.*: not created: cannot start its thread: //p' "$work/host.err" | sort -u | paste -sd';' -)
  printf 'armhf, %d devices%s: %d started, %d not created%s, %d completed a round in %.1f s, ' \
    "$n" "${stack_kib:+ with $stack_kib KiB stacks}" $((n - not_created)) "$not_created" \
    "${reason:+ ($reason)}" "$completed" "$seconds"
  printf 'resident at most %d MiB (%.1f KiB per device), address space %d of 4096 MiB; ' \
    $((guest_peak_kib / 1024)) "$(awk -v kib="$guest_peak_kib" -v n="$n" 'BEGIN { print kib / n }')" \
    $((mapped_peak_kib / 1024))
  printf 'qemu beside it %d MiB; exit status %d\n' $((qemu_peak_kib / 1024)) "$status"
  if [ -n "$short_of_memory" ]; then
    echo "cross-scale: $n devices: stopped, the machine running qemu had less than" \
      "$((min_available_kib / 1024 / 1024)) GiB available" >&2
    failed=1
    continue
  fi

  expected_status=$([ "$completed" -eq "$n" ] && echo 0 || echo 1)
  if [ $((completed + not_created)) -ne "$n" ] || [ "$status" -ne "$expected_status" ]; then
    echo "cross-scale: $n devices: every device must complete a round or be reported not created," \
      "and the exit status be $expected_status; the host said:" >&2
    grep -v ': not created: ' "$work/host.err" | head -20 >&2
    failed=1
  elif [ -z "$stack_kib" ] && [ "$completed" -ne "$n" ]; then
    echo "cross-scale: $n devices: with the default stack every device must start and poll" >&2
    failed=1
  fi
done
exit "$failed"
