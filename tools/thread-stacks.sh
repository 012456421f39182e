#!/usr/bin/env bash
# How deep zevo-host's threads reach into their stacks: the figure the
# default of --thread-stack-kib is chosen from, and the check that the
# default holds.
#
#   tools/thread-stacks.sh measure BUILD_DIR [SECONDS]
#   tools/thread-stacks.sh check BUILD_DIR
#
# Both run BUILD_DIR's zevo-host and bacnet-sim (a plain, an ASan or a TSan
# build alike, or another architecture's under ZEVO_EMULATOR) for SECONDS (default 17: three rounds) with devices in each
# B mode, a mode-1 dictionary, threshold settings, a device found by its
# instance, every output, forwarding to a server that refuses (its thread
# keeps connecting) and the live view fetched page by page.
#
# measure: every thread gets a stack of an odd size that nothing else in the
# process maps, so the thread stacks are the mappings of that size in
# /proc/PID/smaps. A stack's pages are untouched until the thread first
# reaches them and nothing here pages them out, so a stack's resident size
# is the deepest the thread has been (with its thread descriptor and TLS, at
# the top of the same mapping, which a stack must hold too). The process is
# sampled every 0.2 s and each stack's largest resident size kept; the main
# thread's [stack] (the configuration and the settings read at the start)
# is shown beside it.
#
# check: the same run with the build's own default stack; it fails unless
# the host ends with status 0 and every device completed two rounds, so a
# default too small for a build (a thread overrunning its guard page
# crashes the host) fails the suite of that build.
set -euo pipefail

usage="usage: $0 measure|check BUILD_DIR [SECONDS]"
mode=${1:?$usage}
build=$(cd "${2:?$usage}" && pwd)
seconds=${3:-17}
# Odd enough that no library or allocator maps a region of this size; the
# guard page below each stack is a mapping of its own.
probe_kib=8188
case "$mode" in
  measure) stack_option=(--thread-stack-kib "$probe_kib") ;;
  check) stack_option=() ;;
  *) echo "$usage" >&2; exit 2 ;;
esac

work=$(mktemp -d)
sim_pid=
host_pid=
cleanup() {
  for pid in $host_pid $sim_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# ZEVO_EMULATOR runs the build's programs for another architecture, such
# as "qemu-arm -L SYSROOT -cpu cortex-a7" for the armhf build; the host's
# stacks are then its guest mappings of that size.
read -r -a emulator <<< "${ZEVO_EMULATOR:-}"
"${emulator[@]}" "$build/bacnet-sim" --bind 127.0.0.1:0 > "$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  grep -q '^listening ' "$work/sim.out" && break
  sleep 0.1
done
sim=$(sed -n 's/^listening //p' "$work/sim.out")
[ -n "$sim" ] || { echo "thread-stacks: bacnet-sim did not start" >&2; exit 1; }

mkdir -p "$work/ini"
{
  echo '[AI]'
  for i in $(seq 1000); do printf 'signal_%d=0101%05d,Signal %d\n' "$i" "$i" "$i"; done
  echo '[ALARM]'
  for i in $(seq 100); do printf 'alarm_%d=0103%05d,Alarm %d\n' "$i" "$i" "$i"; done
} > "$work/ini/vatu_korm1.ini"
threshold='"t1": {"ID": "010101001", "SignalName": "supply_temp",
  "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2",
  "Up2Value": "35", "Up2ReconverValue": "33", "Up2AlarmLevel": "1",
  "LowValue": 5, "LowReconverValue": 7, "LowAlarmLevel": 3,
  "Low2Value": 2, "Low2ReconverValue": 4, "Low2AlarmLevel": 2}'
cat > "$work/site.json" <<EOF
{ "whoIs": "$sim", "discoveryTimeoutMs": 2000, "devices": [
  {"dataId": 1, "address": "$sim", "settings": {"appSetting": {"b_mode": "1"}},
   "baoSettings": {"010101001": {"absoluteEnabled": true, "absoluteThreshold": 2}}},
  {"dataId": 3, "address": "$sim", "settings": {"appSetting": {"b_mode": "3"}, "thresholdSetting": {$threshold}},
   "levelMap": {"t1": 2}, "valueMap": {"t1": 21.5}},
  {"dataId": 5, "address": "$sim", "settings": {"appSetting": {"b_mode": "5"}, "thresholdSetting": {$threshold}}},
  {"dataId": 7, "deviceInstance": 389001, "settings": {"appSetting": {"b_mode": "5"}, "thresholdSetting": {$threshold}}}
] }
EOF

(cd "$work" && exec "${emulator[@]}" "$build/zevo-host" --config site.json "${stack_option[@]}" \
  --seconds "$seconds" --records records.jsonl --events events.jsonl --history history.db \
  --forward postgresql://zevo@127.0.0.1:1/site --http 127.0.0.1:0 > host.out 2> host.err) &
host_pid=$!

# GET of PAGE from the live view at http://IPv4:PORT/; prints the status.
fetch() {
  local endpoint=${1#http://}
  endpoint=${endpoint%/}
  (
    exec 3<> "/dev/tcp/${endpoint%:*}/${endpoint#*:}" || exit 0
    printf 'GET /%s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' "$2" "$endpoint" >&3
    timeout 5 cat <&3 | head -n1 | cut -d' ' -f2
  ) 2>/dev/null || true
}

pages_served=0
# The deepest resident size of each stack mapping so far, by its address.
declare -A deepest=()
main_kib=0
threads=0
live=
while kill -0 "$host_pid" 2>/dev/null; do
  if [ -z "$live" ]; then
    live=$(sed -n 's/^zevo-host: live view at //p' "$work/host.err" 2>/dev/null || true)
  fi
  if [ -n "$live" ]; then
    for page in "" api/devices api/devices/1 device/5 "api/devices/5/history?since=2000-01-01T00:00:00" metrics; do
      if [ "$(fetch "$live" "$page")" = 200 ]; then
        pages_served=$((pages_served + 1))
      fi
    done
  fi
  sample=$(awk -v size="$probe_kib" '
    /^[0-9a-f]+-[0-9a-f]+ / { range = $1; main = ($6 == "[stack]") }
    /^Size:/ { vma = $2 }
    /^Rss:/ { if (vma == size) print range, $2; else if (main) print "main", $2 }
  ' "/proc/$host_pid/smaps" 2>/dev/null || true)
  while read -r range kib; do
    [ -n "$range" ] || continue
    if [ "$range" = main ]; then
      main_kib=$((kib > main_kib ? kib : main_kib))
    elif [ "${deepest[$range]:-0}" -lt "$kib" ]; then
      deepest[$range]=$kib
    fi
  done <<< "$sample"
  now=$(sed -n 's/^Threads:\s*//p' "/proc/$host_pid/status" 2>/dev/null || echo 0)
  threads=$((now > threads ? now : threads))
  sleep 0.2
done
status=0
wait "$host_pid" || status=$?
host_pid=

if [ "$mode" = check ]; then
  for data_id in 1 3 5 7; do
    rounds=$(grep -c "\"dataId\":$data_id," "$work/records.jsonl" 2>/dev/null || true)
    if [ "$rounds" -lt 2 ]; then
      echo "thread-stacks: data id $data_id completed $rounds rounds, not 2 (host exit status $status)" >&2
      cat "$work/host.err" >&2
      exit 1
    fi
  done
  if [ "$pages_served" -eq 0 ]; then
    echo "thread-stacks: the live view served no page" >&2
    exit 1
  fi
  if [ "$status" -ne 0 ]; then
    echo "thread-stacks: the host ended with status $status" >&2
    cat "$work/host.err" >&2
    exit 1
  fi
  echo "thread-stacks: every device completed two rounds or more at the default stack;" \
    "the live view served $pages_served pages"
  exit 0
fi

rounds=$(grep -c "\"dataId\":" "$work/records.jsonl" 2>/dev/null || true)
if [ "${#deepest[@]}" -eq 0 ] || [ "$rounds" -eq 0 ]; then
  echo "thread-stacks: no thread stack of $probe_kib KiB seen or no round posted" >&2
  cat "$work/host.err" >&2
  exit 1
fi
sorted=$(printf '%s\n' "${deepest[@]}" | sort -n)
echo "build: $build"
echo "records posted: $rounds"
echo "thread stacks seen: ${#deepest[@]} (at most $((threads - 1)) threads besides the main one at once)"
echo "deepest thread stack: $(tail -n1 <<< "$sorted") KiB (of $probe_kib KiB)"
echo "thread stacks, KiB resident, each: $(paste -sd' ' <<< "$sorted")"
if [ ${#emulator[@]} -eq 0 ]; then
  echo "main thread's stack: $main_kib KiB"
else
  echo "main thread's stack: not told apart from the emulator's own"
fi
echo "live view pages served: $pages_served"
