#!/usr/bin/env bash
# Writes the reference of zevo-host's configuration file from its one
# source, standin/runner/config/host_config_keys.txt (its head tells the format):
# the man page zevo-host.json(5) and the keys' tables of
# standin/runner/README.md, so that neither can drift from the other.
#
#   tools/make-config-reference.sh man KEYS TEMPLATE VERSION OUT.5.gz
#       the man page: TEMPLATE with its @VERSION@ and its @KEYS@ line filled
#   tools/make-config-reference.sh keys KEYS OUT
#       "PATH<TAB>KEY" for every key, for the test that holds the source
#       to the keys the reader takes
#   tools/make-config-reference.sh readme KEYS README [--check]
#       the tables between README's markers written anew, or with --check
#       only compared: status 1 and the difference when they differ
set -euo pipefail

usage() {
  echo "usage: $0 man KEYS TEMPLATE VERSION OUT.5.gz | keys KEYS OUT | readme KEYS README [--check]" >&2
  exit 2
}

mode=${1:-}
keys=${2:-}
if [ -z "$mode" ] || [ ! -f "$keys" ]; then
  usage
fi

readme_begin='<!-- The keys below are made from host_config_keys.txt by tools/make-config-reference.sh: edit them there. -->'
readme_end='<!-- End of the keys made from host_config_keys.txt. -->'

# Reads the source and writes it as $1: roff, markdown or keys. A line of
# the source that is none of its forms stops it with the line's number.
render() {
  awk -v format="$1" -v source="$keys" '
    function fail(problem) {
      printf "%s:%d: %s\n", source, NR, problem > "/dev/stderr"
      failed = 1
      exit 1
    }
    # `text` in bold, and the text made safe for roff: a backslash is one,
    # a literal is never hyphenated, and a hyphen in it is a minus sign, as
    # on a command line.
    function roff(text,    out, open, at, piece) {
      gsub(/\\/, "\\e", text)
      out = ""
      open = 0
      while ((at = index(text, "`")) > 0) {
        piece = substr(text, 1, at - 1)
        if (open) {
          gsub(/-/, "\\-", piece)
          out = out piece "\\fR"
        } else {
          out = out piece "\\fB\\%"
        }
        open = !open
        text = substr(text, at + 1)
      }
      if (open) {
        fail("a literal without its closing backquote")
      }
      out = out text
      if (out ~ /^[.\047]/) {
        out = "\\&" out
      }
      return out
    }
    function sentence(text) {
      return text ~ /[.:]$/ ? text : text "."
    }
    function finishKey() {
      if (key == "") {
        return
      }
      if (type == "" || range == "" || fallback == "" || meaning == "") {
        fail("the key " key " lacks its type, range, default or meaning")
      }
      if (format == "keys") {
        print path "\t" key
      } else if (format == "roff") {
        print ".TP"
        print ".B " key
        print "Type: " roff(sentence(type))
        print ".br"
        print "Range: " roff(sentence(range))
        print ".br"
        print "Default: " roff(sentence(fallback))
        print ".br"
        print roff(meaning)
      } else {
        print "| `" key "` | " type " | " range " | " fallback " | " meaning " |"
      }
      key = type = range = fallback = meaning = ""
    }
    /^#( |$)/ { next }
    /\|/ { fail("a \"|\", which would part a table cell") }
    /^## / {
      finishKey()
      path = $2
      title = $0
      sub(/^## [^ ]+ /, "", title)
      if (format == "roff") {
        print ".SS " roff(title)
      } else if (format == "markdown") {
        printf "%s**%s**\n\n", (tables++ ? "\n" : ""), title
        print "| key | type | range | default | meaning |"
        print "|---|---|---|---|---|"
      }
      next
    }
    /^[ \t]*$/ { next }
    /^[^ \t]/ {
      finishKey()
      if (path == "") {
        fail("a key before the first table")
      }
      if ($0 !~ /^[A-Za-z][A-Za-z0-9]*$/) {
        fail("a key is one word of letters and digits")
      }
      key = $0
      next
    }
    {
      line = $0
      sub(/^[ \t]+/, "", line)
      if (key == "") {
        fail("an indented line outside a key")
      }
      if (meaning == "" && sub(/^type: /, "", line)) {
        type = line
      } else if (meaning == "" && sub(/^range: /, "", line)) {
        range = line
      } else if (meaning == "" && sub(/^default: /, "", line)) {
        fallback = line
      } else {
        meaning = meaning == "" ? line : meaning " " line
      }
    }
    END {
      if (!failed) {
        finishKey()
      }
    }' "$keys"
}

case $mode in
  keys)
    out=${3:-}
    [ -n "$out" ] || usage
    list=$(render keys)
    printf '%s\n' "$list" > "$out"
    ;;
  man)
    template=${3:-} version=${4:-} out=${5:-}
    if [ ! -f "$template" ] || [ -z "$version" ] || [ -z "$out" ]; then
      usage
    fi
    tables=$(render roff)
    scratch=$(mktemp)
    trap 'rm -f "$scratch"' EXIT
    while IFS= read -r line; do
      if [ "$line" = "@KEYS@" ]; then
        printf '%s\n' "$tables"
      else
        printf '%s\n' "${line//@VERSION@/$version}"
      fi
    done < "$template" > "$scratch"
    mkdir -p "$(dirname "$out")"
    gzip -9n < "$scratch" > "$out"
    ;;
  readme)
    readme=${3:-}
    [ -f "$readme" ] || usage
    tables=$(render markdown)
    if ! grep -qxF "$readme_begin" "$readme" || ! grep -qxF "$readme_end" "$readme"; then
      echo "$readme: no markers of the keys' tables" >&2
      exit 1
    fi
    # The README with the lines between its markers replaced by the tables.
    # The tables go through the environment, which awk takes as it is.
    rewritten=$(tables=$tables awk -v begin="$readme_begin" -v end="$readme_end" '
      $0 == end { inside = 0 }
      !inside { print }
      $0 == begin { inside = 1; print ""; print ENVIRON["tables"]; print "" }' "$readme")
    if [ "${4:-}" = --check ]; then
      diff -u --label "$readme" --label "made from $keys" "$readme" - <<< "$rewritten" || {
        echo "$readme: its keys' tables differ from $keys; tools/make-config-reference.sh readme $keys $readme writes them" >&2
        exit 1
      }
    else
      printf '%s\n' "$rewritten" > "$readme"
    fi
    ;;
  *)
    usage
    ;;
esac
