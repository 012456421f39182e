#!/usr/bin/env bash
# The plug-in's shared object as a host and a packager see it: its soname,
# its one exported entry point, no stand-in host library among its needs,
# and nothing of its own code in its dynamic symbol table.
set -euo pipefail
plugin=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

readelf -d "$plugin" | grep -q 'Library soname: \[vatu_korm1.so\]' || fail "soname is not vatu_korm1.so"
nm -D --defined-only "$plugin" | grep -qE ' T get_providers$' || fail "get_providers is not exported unmangled"
if readelf -d "$plugin" | grep 'NEEDED' | grep -q 'zevo_standin'; then
  fail "the plug-in links the stand-in host"
fi
# Host classes' type information may be exported (the host's run-time type
# checks share it); the plug-in's own classes and functions must not be.
own=$(nm -D --defined-only -C "$plugin" | grep -E 'vatu_korm1|UniDataDevice|vatu::' | grep -v 'get_providers' || true)
[ -z "$own" ] || fail "plug-in symbols exported: $own"
echo "plugin shared object: soname, entry point and symbol table as expected"
