#!/usr/bin/env bash
# Makes the man pages of zevo-host, of each command zevo-host --help lists
# (zevo-host-COMMAND) and of bacnet-sim with help2man, from the programs'
# own --help and --version, so that a page cannot drift from what its
# program takes. The sections help cannot give (FILES, EXIT STATUS,
# EXAMPLES) come from standin/man/NAME.h2m, one file per page in help2man's
# include format. Pages are gzipped, as Debian installs them.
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

sections_dir=$(cd "$(dirname "$0")/../standin/man" && pwd)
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

version=$("$host" --version | awk '{ print $NF }')
# The list under "Commands" in zevo-host --help, one "  NAME  PURPOSE" line each.
commands=$("$host" --help | sed -n '/^Commands/,/^$/{/^  /p}')

# The SEE ALSO section of page $1, naming the pages after it: NAME for a
# page of section 1, NAME(SECTION) for another.
see_also() {
  local file=$scratch/$1.see-also page
  shift
  printf '[SEE ALSO]\n' > "$file"
  for page in "$@"; do
    if [[ $page =~ ^(.*)\(([0-9])\)$ ]]; then
      printf '.BR %s (%s),\n' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
    else
      printf '.BR %s (1),\n' "$page"
    fi
  done | sed '$s/,$//' >> "$file"
  echo "$file"
}

# $1 the page's name, $2 what the program is (the page's NAME line), $3 its
# SEE ALSO file, then help2man's further options and the program. A page
# without its sections file is made without them; the man page check
# (tests/runner/check_man_pages.sh) then fails on it.
page() {
  local name=$1 what=$2 also=$3 sections=()
  shift 3
  if [ -f "$sections_dir/$name.h2m" ]; then
    sections=(--include="$sections_dir/$name.h2m")
  fi
  help2man --no-info --name="$what" --include="$also" "${sections[@]}" --output="$scratch/$name.1" "$@"
  gzip -9n "$scratch/$name.1"
}

command_pages=()
while read -r command _; do
  if [ -n "$command" ]; then
    command_pages+=("zevo-host-$command")
  fi
done <<< "$commands"

page zevo-host "run the devices of a device plug-in against BACnet/IP equipment" \
  "$(see_also zevo-host "zevo-host.json(5)" "${command_pages[@]}" bacnet-sim)" "$host"
page bacnet-sim "play BACnet/IP equipment with scripted faults" "$(see_also bacnet-sim zevo-host)" "$sim"
while read -r command purpose; do
  [ -n "$command" ] || continue
  page "zevo-host-$command" "$purpose" "$(see_also "zevo-host-$command" zevo-host)" --help-option="$command --help" \
    --version-string="zevo-host-$command $version" "$host"
done <<< "$commands"

rm -rf "$out_dir"
mkdir -p "$out_dir"
mv "$scratch"/*.1.gz "$out_dir"/
