#!/usr/bin/env bash
# Builds the Debian packages with CPack (cmake/Packaging.cmake) and copies
# them into OUT_DIR: the plug-in, the host's contract headers and the
# stand-in host for this machine (amd64), and the plug-in and the stand-in
# host for armhf, the field target.
#
#   tools/build-packages.sh OUT_DIR
#
# Release builds in build-package and build-package-armhf, for the prefix
# /usr. Only what the packages hold is built; `make test` and
# `make cross-test` test it. JOBS sets the parallel build jobs (default: up
# to 8).
set -euo pipefail

out_dir=${1:?usage: $0 OUT_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}

"$root/tools/install-deps.sh" dpkg-dev

# $1 the build directory, $2 the targets, then extra CMake arguments.
package_build() {
  local build_dir=$1 targets=$2
  shift 2
  # CPack's install step would otherwise build every target, tests too.
  cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "$@"
  # shellcheck disable=SC2086 # the targets are a list
  cmake --build "$build_dir" -j "$jobs" --target $targets
  (cd "$build_dir" && cpack -G DEB)
}

packaged_targets="vatu_korm1 zevo_standin zevo-host bacnet-sim man_pages"
package_build "$root/build-package" "$packaged_targets"

"$root/tools/cross-test.sh" armhf --sysroot-only
package_build "$root/build-package-armhf" "$packaged_targets" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/armhf.cmake" \
  -DCMAKE_SYSROOT="$root/build-sysroots/armhf"

mkdir -p "$out_dir"
rm -f "$out_dir"/*.deb
cp "$root"/build-package/*.deb "$root"/build-package-armhf/*.deb "$out_dir"/
ls -l "$out_dir"/*.deb
