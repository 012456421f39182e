#!/usr/bin/env bash
# Checks the Debian packages `make package` made: their fields and files,
# then installs the amd64 ones on this machine, runs the installed
# `zevo-host --demo` from an unrelated directory, compiles every installed
# contract header, and purges the packages again, so that the machine is
# left as it was. It installs system packages, so it runs as root and is
# not part of `make test`.
#
#   tests/package/check-packages.sh [PACKAGE_DIR]   (default build/packages)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
package_dir=$(cd "${1:-$root/build/packages}" && pwd)
native_triplet=x86_64-linux-gnu
installed=(vatu-korm1-plugin zevo-host-headers zevo-standin-host)

fail() {
  echo "check-packages: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "installs packages: run as root"
for package in "${installed[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    fail "$package is installed already; this check would remove it afterwards"
  fi
done

# The file of package $1 for architecture $2, of whatever version.
deb() {
  local matches=("$package_dir/$1_"*"_$2.deb")
  echo "${matches[0]}"
}

# $1 the package file, $2 the expected Architecture, then the paths it must
# hold; every file it holds must be among them.
expect_package() {
  local file=$1 architecture=$2
  shift 2
  [ -f "$file" ] || fail "missing $file"
  [ "$(dpkg-deb -f "$file" Architecture)" = "$architecture" ] ||
    fail "$file: Architecture is not $architecture"
  for field in Maintainer Description; do
    [ -n "$(dpkg-deb -f "$file" "$field")" ] || fail "$file: no $field"
  done
  local held expected
  held=$(dpkg-deb -c "$file" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort)
  expected=$(printf '%s\n' "$@" | sort)
  [ "$held" = "$expected" ] ||
    fail "$file holds other files than expected:$(diff <(echo "$expected") <(echo "$held") | sed 's/^/  /')"
  echo "check-packages: $(basename "$file"): $# files, as expected"
}

# $1 the package file, then the packages its Depends must name.
expect_depends() {
  local file=$1 depends names
  shift
  depends=$(dpkg-deb -f "$file" Depends)
  names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<< "$depends")
  for package in "$@"; do
    grep -qxF "$package" <<< "$names" || fail "$file: Depends ($depends) lacks $package"
  done
}

headers=()
for header in "$root"/host/*.h; do
  headers+=("/usr/include/zevo/host/$(basename "$header")")
done

expect_package "$(deb vatu-korm1-plugin amd64)" amd64 \
  "/usr/lib/$native_triplet/zevo/plugins/vatu_korm1.so"
expect_package "$(deb vatu-korm1-plugin armhf)" armhf \
  /usr/lib/arm-linux-gnueabihf/zevo/plugins/vatu_korm1.so
expect_package "$(deb zevo-host-headers all)" all "${headers[@]}"
expect_package "$(deb zevo-standin-host amd64)" amd64 \
  /usr/bin/zevo-host /usr/bin/bacnet-sim "/usr/lib/$native_triplet/zevo/libzevo_standin.so"
for arch in amd64 armhf; do
  expect_depends "$(deb vatu-korm1-plugin $arch)" libc6 libstdc++6 libjsoncpp25
done
expect_depends "$(deb zevo-standin-host amd64)" libc6 libstdc++6 libjsoncpp25 libsqlite3-0
expect_depends "$(deb zevo-host-headers all)" libboost-dev libjsoncpp-dev

# The armhf plug-in is the field target's code, and its Depends, written
# by hand, name the package of every library it links: the package that
# holds the same library on this machine, as Debian names it alike on every
# architecture.
scratch=$(mktemp -d)
purge() {
  dpkg --purge "${installed[@]}" > /dev/null
  rm -rf "$scratch"
}
dpkg-deb -x "$(deb vatu-korm1-plugin armhf)" "$scratch/armhf"
armhf_plugin=$scratch/armhf/usr/lib/arm-linux-gnueabihf/zevo/plugins/vatu_korm1.so
readelf -h "$armhf_plugin" | grep -qE 'Machine: +ARM$' || fail "the armhf plug-in is not ARM code"
for soname in $(readelf -d "$armhf_plugin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  case $soname in
    # The dynamic loader (linked for thread-local storage) is named after
    # its architecture, and libc6 carries it on each.
    ld-linux*) owner=libc6 ;;
    *) owner=$(dpkg -S "*/$native_triplet/$soname" | head -1 | cut -d: -f1) ||
         fail "no package of this machine holds $soname, which the armhf plug-in links" ;;
  esac
  expect_depends "$(deb vatu-korm1-plugin armhf)" "$owner"
done

trap purge EXIT
dpkg -i "$(deb vatu-korm1-plugin amd64)" "$(deb zevo-host-headers all)" \
  "$(deb zevo-standin-host amd64)" > /dev/null

# The installed runner carries its library through its run path and finds
# the plug-in in the plug-in directory, as nothing lies beside it.
library=$(ldd /usr/bin/zevo-host | awk '$1 == "libzevo_standin.so" { print $3 }')
[ "$(realpath -m "$library")" = "/usr/lib/$native_triplet/zevo/libzevo_standin.so" ] ||
  fail "/usr/bin/zevo-host finds libzevo_standin.so at '$library', not in its private directory"
[ ! -e /usr/bin/vatu_korm1.so ] || fail "a plug-in lies beside the installed runner"

cd "$scratch"
demo_output=$(timeout 60 /usr/bin/zevo-host --demo --rounds 1 2>&1) ||
  fail "zevo-host --demo --rounds 1 failed:
$demo_output"
record='^record 300 [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8} bi=[01]{19} ai=\[[^]]+\]$'
grep -qE "$record" <<< "$demo_output" ||
  fail "zevo-host --demo printed no record:
$demo_output"
grep -E "$record" <<< "$demo_output" | head -1 | sed 's/^/check-packages: installed demo: /'

# Each contract header compiles alone with only the installed include path.
for header in "${headers[@]}"; do
  printf '#include "host/%s"\n' "$(basename "$header")" |
    g++ -std=c++17 -fsyntax-only -I/usr/include/zevo -I/usr/include/jsoncpp -x c++ - ||
    fail "$header does not compile alone from the installed headers"
done
echo "check-packages: ${#headers[@]} installed headers compile alone"

trap - EXIT
cd /
purge
for package in "${installed[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    fail "$package is still installed"
  fi
done
[ ! -e /usr/bin/zevo-host ] && [ ! -e "/usr/lib/$native_triplet/zevo" ] && [ ! -e /usr/include/zevo ] ||
  fail "files of the packages are left after purging"
echo "check-packages: installed, ran the demo and purged again"
