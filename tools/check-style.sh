#!/usr/bin/env bash
# The house style of every C++ file git tracks: a braced body for each if,
# else, for, while and do (tools/find-braceless-bodies.py), and the layout
# of .clang-format, which `clang-format -i FILE` gives a file. Fails,
# naming each file and line, where either is not kept. Takes a few
# seconds: it parses nothing, so it runs before any build.
#
#   tools/check-style.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh python3 clang-format-14

# The finder first, on cases whose faults are known: a finder that
# misses one cannot vouch for the tree.
fixture=tools/braceless-bodies.fixture
found=$(python3 tools/find-braceless-bodies.py "$fixture" | cut -d: -f2 || true)
marked=$(grep -n '// FAULT$' "$fixture" | cut -d: -f1)
if [ "$found" != "$marked" ]; then
  echo "check-style: find-braceless-bodies.py found lines $(echo $found) of $fixture, not $(echo $marked)" >&2
  exit 1
fi

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
status=0
python3 tools/find-braceless-bodies.py "${files[@]}" || status=1
printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 50 clang-format-14 --dry-run -Werror || status=1
if [ "$status" -ne 0 ]; then
  echo "check-style: braces on every body, and clang-format -i on the files named" >&2
fi
exit "$status"
