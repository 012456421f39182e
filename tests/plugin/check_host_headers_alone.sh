#!/usr/bin/env bash
# The plug-in builds against the host's contract headers alone, as it must
# against the real host's: each of its sources compiles in a scratch tree
# that holds host/ and the plug-in's folders and nothing of the stand-in, on
# an include path of that tree only. The headers name none of the stand-in's
# classes either, which a compiler would accept as forward declarations.
#
#   check_host_headers_alone.sh SOURCE_ROOT CXX [CXXFLAGS...]
set -euo pipefail
root=$1
compiler=$2
shift 2
fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
folders=(host plugin device acquisition settings alarms)
for folder in "${folders[@]}"; do
  cp -r "$root/$folder" "$scratch/"
done
[ ! -e "$scratch/standin" ] || fail "the scratch tree holds the stand-in"

named=$(grep -nE 'standin|ZevoHostAccess' "$scratch"/host/* || true)
[ -z "$named" ] || fail "host/ names the stand-in:
$named"

sources=()
while IFS= read -r source; do
  sources+=("$source")
done < <(cd "$scratch" && find "${folders[@]}" -name '*.cpp' | sort)
[ "${#sources[@]}" -gt 0 ] || fail "no plug-in sources found under $root"

for source in "${sources[@]}"; do
  "$compiler" -std=c++17 "$@" -I"$scratch" -c "$scratch/$source" -o "$scratch/$(basename "$source").o" ||
    fail "$source does not compile against host/ alone"
done
echo "plug-in sources compile against host/ alone: ${#sources[@]} files"
