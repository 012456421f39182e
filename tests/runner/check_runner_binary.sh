#!/usr/bin/env bash
# The runner carries the host and loads the plug-in; it must not carry the
# plug-in's code too, or the plug-in's classes would exist twice and the
# run would no longer show how the plug-in behaves when a real host loads
# it.
set -euo pipefail
runner=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

own=$(nm -C "$runner" | grep -E 'vatu_korm1|UniDataDevice|get_providers' || true)
[ -z "$own" ] || fail "the runner contains plug-in code: $own"
readelf -d "$runner" | grep 'NEEDED' | grep -q 'libzevo_standin' || fail "the runner does not carry the stand-in host library"
echo "zevo-host: carries the stand-in host, none of the plug-in"
