#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need,
# only when some are missing. Arguments name further packages a target
# needs beyond those (e.g. clang-14 for the fuzzers).
set -euo pipefail

packages=(
  g++ make cmake pkg-config
  libjsoncpp-dev
  libboost-dev libboost-thread-dev libboost-chrono-dev libboost-date-time-dev
  libboost-program-options-dev
  help2man
  libsqlite3-dev
  libpq-dev
  # the service's readiness and stopping messages (sd_notify)
  libsystemd-dev
  libgtest-dev libgmock-dev
  libbenchmark-dev
  # the network tests' namespaces, link delay and loss (tests/network)
  iproute2 nftables vde-switch vde-wirefilter
  libjs-dygraphs
  # the forwarding tests' throw-away cluster: initdb and pg_ctl (tests/forward)
  postgresql
  "$@"
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}; run as root or install them" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
