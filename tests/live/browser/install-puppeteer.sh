#!/usr/bin/env bash
# Installs what the live view's browser tests drive: Debian's chromium and
# promtool (from the prometheus package), and puppeteer-core exactly as
# the committed lock file pins it, into a build directory. puppeteer-core
# downloads no browser; the tests point it at /usr/bin/chromium.
set -euo pipefail

source_dir=$1
install_dir=$2
project_root=$(cd "$source_dir/../../.." && pwd)

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  "$project_root/tools/install-deps.sh" nodejs npm
fi
"$project_root/tools/install-deps.sh" chromium prometheus libjs-dygraphs

mkdir -p "$install_dir"
if cmp -s "$source_dir/package-lock.json" "$install_dir/package-lock.json" &&
   [ -f "$install_dir/node_modules/puppeteer-core/package.json" ]; then
  exit 0
fi
cp "$source_dir/package.json" "$source_dir/package-lock.json" "$install_dir/"
cd "$install_dir"
# Bounded: an unreachable registry fails the setup within a minute.
npm ci --no-audit --no-fund --fetch-retries=1 --fetch-timeout=20000
