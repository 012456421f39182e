#!/usr/bin/env bash
# Installs tshark and dumpcap for the wire tests when they are missing. The
# preseed answers Debian's question whether non-root users may capture
# (no: the tests capture as root), so the install never waits for input.
set -euo pipefail

project_root=$(cd "$(dirname "$0")/../.." && pwd)

if command -v tshark >/dev/null && command -v dumpcap >/dev/null; then
  exit 0
fi
echo "wireshark-common wireshark-common/install-setuid boolean false" | debconf-set-selections
"$project_root/tools/install-deps.sh" tshark
