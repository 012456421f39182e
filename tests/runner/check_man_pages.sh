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

# The text of page $1 with roff's escapes of hyphens and fonts taken out.
page_text() {
  gzip -dc "$1" | sed 's/\\-/-/g; s/\\f[BIR]//g; s/\\f[,/]//g'
}

# The lines of section $1 of the page text on standard input, up to the
# next heading, roff requests left out. help2man quotes a heading of two
# words.
section_of() {
  awk -v section="$1" '
    $0 == ".SH " section || $0 == ".SH \"" section "\"" { inside = 1; next }
    /^\.SH / { inside = 0 }
    inside && !/^\.[A-Z]+$/ { print }'
}

# $1 the page's name, then the command line that prints its help.
check_page() {
  local name=$1 page=$man_dir/$1.1.gz text options option section body
  shift
  [ -f "$page" ] || fail "no man page $page"
  text=$(page_text "$page")
  grep -q "^\.TH ${name^^} \"1\"" <<< "$text" || fail "$page is not titled ${name^^}(1)"
  options=$("$@" --help | grep -oE '^  (-h \[ )?--[a-z-]+' | grep -oE -- '--[a-z-]+')
  [ -n "$options" ] || fail "$* --help names no option"
  for option in $options; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<< "$text" || fail "$page lacks $option"
  done
  for section in FILES "EXIT STATUS" EXAMPLES; do
    body=$(section_of "$section" <<< "$text")
    [ -n "$body" ] || fail "$page has no $section section, or an empty one"
  done
  echo "$name.1.gz: $(wc -w <<< "$options") options, as $* --help; FILES, EXIT STATUS, EXAMPLES"
}

check_page zevo-host "$zevo_host"
check_page bacnet-sim "$bacnet_sim"
# zevo-host's page sends its reader to the configuration file's own page,
# from the file's entry under FILES and under SEE ALSO.
for section in FILES "SEE ALSO"; do
  section_of "$section" < <(page_text "$man_dir/zevo-host.1.gz") | grep -qF '.BR zevo-host.json (5)' ||
    fail "zevo-host.1.gz: its $section section does not name zevo-host.json(5)"
done
for command in $("$zevo_host" --help | sed -n '/^Commands/,/^$/{/^  /p}' | awk '{ print $1 }'); do
  check_page "zevo-host-$command" "$zevo_host" "$command"
done
pages=$(find "$man_dir" -name '*.1.gz' | wc -l)
expected=$(( 2 + $("$zevo_host" --help | sed -n '/^Commands/,/^$/{/^  /p}' | wc -l) ))
[ "$pages" -eq "$expected" ] || fail "$pages man pages in $man_dir, not $expected"
