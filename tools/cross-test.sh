#!/usr/bin/env bash
# Builds the plug-in, the stand-in host and the tests for TARGET (armhf, the
# plug-in's field target, or s390x, a big-endian one) and runs the tests
# under qemu-user with CTest.
#
#   tools/cross-test.sh armhf|s390x [--sysroot-only]
#
# The target's libraries come from a sysroot extracted once from the Debian
# archive, through this machine's own apt sources, into
# build-sysroots/TARGET; every step is skipped when its result is there.
# --sysroot-only stops once the sysroot is there (tools/build-packages.sh).
# JOBS sets the parallel build and test jobs (default: up to 8).
set -euo pipefail

target=${1:-}
case "$target" in
  armhf) triplet=arm-linux-gnueabihf ;;
  s390x) triplet=s390x-linux-gnu ;;
  *) echo "usage: $0 armhf|s390x" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
sysroot=$root/build-sysroots/$target
build_dir=$root/build-$target
jobs=${JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}

"$root/tools/install-deps.sh" "g++-$triplet" qemu-user mmdebstrap

# The target needs the same libraries as the native build, so they are the
# -dev packages install-deps.sh lists: one added there reaches the sysroots.
sysroot_packages() {
  sed -n '/^packages=(/,/^)/p' "$root/tools/install-deps.sh" \
    | grep -oE '\blib[a-z0-9.+-]+-dev\b' | sort -u | paste -sd, -
}

# The deb822 sources file that serves this machine's release, so that the
# sysroot comes from the same archive as everything else installed here.
apt_sources_file() {
  local codename=$1 file
  for file in /etc/apt/sources.list.d/*.sources; do
    if [ -f "$file" ] && grep -qE "^Suites:.*\b$codename\b" "$file"; then
      echo "$file"
      return
    fi
  done
  echo "cross-test: no deb822 apt sources file for $codename in /etc/apt/sources.list.d" >&2
  exit 1
}

# mmdebstrap leaves links such as usr/lib/TRIPLET/libm.so pointing at
# /lib/...: inside a sysroot they must point into the sysroot.
relativize_absolute_links() {
  local dir=$1 link
  find "$dir" -type l -lname '/*' ! -path "$dir/dev/*" -print0 |
    while IFS= read -r -d '' link; do
      ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$dir$(readlink "$link")")" "$link"
    done
}

prepare_sysroot() {
  local packages codename staging
  packages=$(sysroot_packages)
  if [ "$(cat "$sysroot/.packages" 2>/dev/null)" = "$packages" ]; then
    return
  fi
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  echo "cross-test: extracting the $target sysroot ($codename: $packages)"
  staging=$sysroot.partial
  rm -rf "$staging"
  mkdir -p "$(dirname "$sysroot")"
  mmdebstrap --quiet --variant=extract --architectures="$target" \
    --include="$packages" "$codename" "$staging" "$(apt_sources_file "$codename")"
  relativize_absolute_links "$staging"
  echo "$packages" > "$staging/.packages"
  rm -rf "$sysroot"
  mv "$staging" "$sysroot"
}

prepare_sysroot
if [ "${2:-}" = --sysroot-only ]; then
  exit 0
fi
cmake -S "$root" -B "$build_dir" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$target.cmake" \
  -DCMAKE_SYSROOT="$sysroot"
cmake --build "$build_dir" -j "$jobs"
(cd "$build_dir" && ctest --output-on-failure -j "$jobs")
grep -h -m1 '^target byte order:' "$build_dir/Testing/Temporary/LastTest.log" \
  | sed "s/^/$target: /"
# The field box's figures: a host with devices in every mode, every output
# and the live view runs at the default thread stack; 1,000 devices start
# and poll in its 32-bit address space, and with the system's 8 MiB stacks
# the ones past the address space's end are reported rather than left
# silent. 3,000 and 10,000 devices take more time and memory under qemu:
# make cross-scale.
if [ "$target" = armhf ]; then
  ZEVO_EMULATOR="qemu-arm -L $sysroot -cpu cortex-a7" "$root/tools/thread-stacks.sh" check "$build_dir"
  "$root/tools/cross-scale.sh" 1000
  "$root/tools/cross-scale.sh" --thread-stack-kib 8192 1000
fi
