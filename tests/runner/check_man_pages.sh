#!/usr/bin/env bash
# The man pages made at build time are their programs' help: a page for
# zevo-host, for bacnet-sim and for each command zevo-host lists, each
# titled with its name and holding every option its program's --help names,
# and the sections help cannot give: FILES, EXIT STATUS and EXAMPLES, each
# with text of its own.
#
#   check_man_pages.sh MAN_DIR ZEVO_HOST BACNET_SIM
set -euo pipefail
man_dir=$1 zevo_host=$2 bacnet_sim=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

# $1 the page's name, then the command line that prints its help.
check_page() {
  local name=$1 page=$man_dir/$1.1.gz text options option section body
  shift
  [ -f "$page" ] || fail "no man page $page"
  # The page's text with roff's escapes of hyphens and fonts taken out.
  text=$(gzip -dc "$page" | sed 's/\\-/-/g; s/\\f[BIR]//g; s/\\f[,/]//g')
  grep -q "^\.TH ${name^^} \"1\"" <<< "$text" || fail "$page is not titled ${name^^}(1)"
  options=$("$@" --help | grep -oE '^  (-h \[ )?--[a-z-]+' | grep -oE -- '--[a-z-]+')
  [ -n "$options" ] || fail "$* --help names no option"
  for option in $options; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<< "$text" || fail "$page lacks $option"
  done
  for section in FILES "EXIT STATUS" EXAMPLES; do
    # The section's lines up to the next heading, roff requests left out.
    # help2man quotes a heading of two words.
    body=$(awk -v section="$section" '
      $0 == ".SH " section || $0 == ".SH \"" section "\"" { inside = 1; next }
      /^\.SH / { inside = 0 }
      inside && !/^\.[A-Z]+$/ { print }' <<< "$text")
    [ -n "$body" ] || fail "$page has no $section section, or an empty one"
  done
  echo "$name.1.gz: $(wc -w <<< "$options") options, as $* --help; FILES, EXIT STATUS, EXAMPLES"
}

check_page zevo-host "$zevo_host"
check_page bacnet-sim "$bacnet_sim"
for command in $("$zevo_host" --help | sed -n '/^Commands/,/^$/{/^  /p}' | awk '{ print $1 }'); do
  check_page "zevo-host-$command" "$zevo_host" "$command"
done
pages=$(find "$man_dir" -name '*.1.gz' | wc -l)
expected=$(( 2 + $("$zevo_host" --help | sed -n '/^Commands/,/^$/{/^  /p}' | wc -l) ))
[ "$pages" -eq "$expected" ] || fail "$pages man pages in $man_dir, not $expected"
