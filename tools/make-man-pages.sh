#!/usr/bin/env bash
# Makes the man pages of zevo-host, of each command zevo-host --help lists
# (zevo-host-COMMAND) and of bacnet-sim with help2man, from the programs'
# own --help and --version, so that a page cannot drift from what its
# program takes. Pages are gzipped, as Debian installs them.
#
#   tools/make-man-pages.sh OUT_DIR ZEVO_HOST BACNET_SIM [EMULATOR...]
#
# EMULATOR runs the programs of a cross build (qemu-user); their help is
# the same text on every architecture.
set -euo pipefail

out_dir=${1:?usage: $0 OUT_DIR ZEVO_HOST BACNET_SIM [EMULATOR...]}
zevo_host=${2:?}
bacnet_sim=${3:?}
shift 3
emulator=("$@")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# help2man runs a program by name: one that runs the built program, through
# the emulator where there is one.
wrap() {
  local name=$1 program=$2
  printf '#!/bin/sh\nexec %s "$@"\n' "$(printf '%q ' "${emulator[@]}" "$program")" > "$scratch/$name"
  chmod +x "$scratch/$name"
  echo "$scratch/$name"
}
host=$(wrap zevo-host "$zevo_host")
sim=$(wrap bacnet-sim "$bacnet_sim")

# $1 the page's name, $2 what the program is (the page's NAME line), then
# help2man's further options and the program.
page() {
  local name=$1 what=$2
  shift 2
  help2man --no-info --name="$what" --output="$scratch/$name.1" "$@"
  gzip -9n "$scratch/$name.1"
}

page zevo-host "runs the devices of a device plug-in against BACnet/IP equipment" "$host"
page bacnet-sim "simulated BACnet/IP equipment with scripted faults" "$sim"
version=$("$host" --version | awk '{ print $NF }')
# The list under "Commands" in zevo-host --help, one "  NAME  PURPOSE" line each.
"$host" --help | sed -n '/^Commands/,/^$/{/^  /p}' | while read -r command purpose; do
  page "zevo-host-$command" "$purpose" --help-option="$command --help" \
    --version-string="zevo-host-$command $version" "$host"
done

rm -rf "$out_dir"
mkdir -p "$out_dir"
mv "$scratch"/*.1.gz "$out_dir"/
