#!/usr/bin/env bash
# Checks that `make check` runs every test of the suite somewhere: each
# build runs the tests its selection picks by label (tests/labels.cmake),
# and a test that no build picks, or that carries no kind label (`unit` or
# `end_to_end`) and so was never placed, fails the check. Once every build
# has run its selection, the tests that every build skipped are listed too:
# each says why in its output (no namespaces, no PostgreSQL server, not
# root), which is the machine's doing, not the suite's, so they do not fail
# the check.
#
#   tools/check-test-stages.sh NAME BUILD_DIR SELECTION [NAME BUILD_DIR SELECTION]...
#
# SELECTION is the build's ctest label options as one word, as the Makefile
# has them (e.g. "-L '^unit$' -LE '^slow$'"); empty for every test. It
# prints how many tests each build selects, and the tests only one runs.
set -euo pipefail

if [ $# -eq 0 ] || [ $(($# % 3)) -ne 0 ]; then
  echo "usage: $0 NAME BUILD_DIR SELECTION [NAME BUILD_DIR SELECTION]..." >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A test's name without what GoogleTest appends to the cases of a
# parameterised test: its parameter printed, which may hold addresses that
# differ from one build to the next.
same_in_every_build() {
  sed 's/  # \(GetParam()\|TypeParam\) = .*$//'
}

# The names of the tests `ctest -N` lists in build $1 with options $2...
test_names() {
  local dir=$1
  shift
  (cd "$dir" && ctest -N "$@") | sed -n 's/^ *Test *#[0-9]*: //p' | same_in_every_build | LC_ALL=C sort -u
}

# The tests that ran (passed or failed) in the last run of build $1, from
# the results ctest wrote there (--output-junit ctest-results.xml, as the
# Makefile runs it). A skipped test, and one that never started, is
# "notrun".
results_file=ctest-results.xml
tests_that_ran() {
  local results=$1/$results_file
  [ -f "$results" ] || return 0
  sed -n 's/^[[:space:]]*<testcase name="\([^"]*\)".* status="\(run\|fail\)".*/\1/p' "$results" |
    sed 's/&quot;/"/g; s/&apos;/'"'"'/g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g' | same_in_every_build | LC_ALL=C sort -u
}

: > "$work/defined"
: > "$work/selected"
: > "$work/ran"
: > "$work/kinds"
: > "$work/has-run"
stages=()
while [ $# -gt 0 ]; do
  name=$1 dir=$2 selection=$3
  shift 3
  [ -f "$dir/CTestTestfile.cmake" ] || { echo "check-test-stages: $dir is no configured build" >&2; exit 2; }
  stages+=("$name")
  eval "options=($selection)"
  test_names "$dir" > "$work/$name.defined"
  test_names "$dir" "${options[@]}" > "$work/$name.selected"
  test_names "$dir" -L '^(unit|end_to_end)$' >> "$work/kinds"
  tests_that_ran "$dir" | LC_ALL=C comm -12 - "$work/$name.selected" > "$work/$name.ran"
  if [ -f "$dir/$results_file" ]; then
    echo "$name" >> "$work/has-run"
  fi
  cat "$work/$name.defined" >> "$work/defined"
  cat "$work/$name.selected" >> "$work/selected"
  cat "$work/$name.ran" >> "$work/ran"
  printf '%s: %d of %d tests (%s)\n' "$name" "$(wc -l < "$work/$name.selected")" \
    "$(wc -l < "$work/$name.defined")" "${selection:-every test}"
done
for list in defined selected ran kinds; do
  LC_ALL=C sort -u -o "$work/$list" "$work/$list"
done

status=0
report() {
  local what=$1 file=$2
  if [ -s "$file" ]; then
    echo "check-test-stages: $what:" >&2
    sed 's/^/  /' "$file" >&2
    status=1
  fi
}
LC_ALL=C comm -23 "$work/defined" "$work/kinds" > "$work/unplaced"
report "tests with neither label unit nor end_to_end (add them with zevo_add_test or zevo_discover_tests, tests/labels.cmake)" "$work/unplaced"
LC_ALL=C comm -23 "$work/defined" "$work/selected" > "$work/unselected"
report "tests that no build selects" "$work/unselected"
# Only once every build has run: before that, a test of a build still to
# come has not run yet.
if [ "$(LC_ALL=C sort -u "$work/has-run" | wc -l)" -eq "${#stages[@]}" ]; then
  LC_ALL=C comm -23 "$work/selected" "$work/ran" > "$work/not-run"
  if [ -s "$work/not-run" ]; then
    echo "check-test-stages: skipped in every build:"
    sed 's/^/  /' "$work/not-run"
  fi
fi

# What only one build runs: the sanitizers never see the plain build's own.
for name in "${stages[@]}"; do
  : > "$work/others"
  for other in "${stages[@]}"; do
    [ "$other" = "$name" ] || cat "$work/$other.selected" >> "$work/others"
  done
  LC_ALL=C sort -u "$work/others" | LC_ALL=C comm -23 "$work/$name.selected" - > "$work/only"
  echo "only in $name: $(wc -l < "$work/only") tests"
  sed 's/^/  /' "$work/only"
done
exit $status
