#!/usr/bin/env bash
# Which other folders of the stand-in host each of its folders includes.
#
#   tools/standin-includes.sh           one line per folder of standin/:
#                                       FOLDER (N): the folders it includes
#   tools/standin-includes.sh --check   the same, and status 1 when a folder
#                                       reaches more than three others, or
#                                       a part of the runner includes one
#                                       that builds on it
#
# A folder is a folder directly under standin/ (bacnet/ with its codec/ and
# client/ counts once); the listing names the subfolders included. Only
# the host run's composition root, standin/runner/, puts the pieces
# together and may reach further.
#
# The runner's own parts build on one another in one order: config/ (what
# the run is told), outputs/ (what it writes), supervision/ (its devices),
# then the composition in runner/ itself. A part includes only the parts
# before it, so that each can be read without those after it.
set -euo pipefail
cd "$(dirname "$0")/.."

composition_root=runner
max_reach=3
runner_parts=(config outputs supervision)
check=false
if [[ ${1:-} == --check ]]; then
    check=true
elif [[ $# -gt 0 ]]; then
    echo "usage: $0 [--check]" >&2
    exit 2
fi

status=0
for dir in standin/*/; do
    folder=$(basename "$dir")
    # Every folder of the stand-in named by an include of this folder's
    # files, but the folder itself: "bacnet/codec", "history", ...
    mapfile -t reached < <(
        git grep -h -o '^#include "standin/[^"]*/' -- "$dir" |
            sed 's|^#include "standin/||; s|/$||' |
            awk -v self="$folder" '{ split($0, part, "/"); if (part[1] != self) print }' |
            sort -u)
    top=$(printf '%s\n' "${reached[@]}" | awk -F/ 'NF { print $1 }' | sort -u | grep -c . || true)
    echo "$folder ($top): ${reached[*]}"
    if [[ $folder == "$composition_root" ]]; then
        continue
    fi
    if $check && ((top > max_reach)); then
        echo "standin/$folder reaches $top other folders of the stand-in, more than $max_reach;" \
            "only standin/$composition_root composes the host run" >&2
        status=1
    fi
done

# Each runner part against the parts from itself on: only its own files
# may be named, never a later part's or the composition's.
for ((i = 0; i < ${#runner_parts[@]}; i++)); do
    part=${runner_parts[i]}
    later=("${runner_parts[@]:i+1}")
    while IFS= read -r line; do
        included=${line#*\"standin/runner/}
        included=${included%%\"*}
        case $included in
        "$part"/*) ;;
        *)
            for earlier in "${runner_parts[@]:0:i}"; do
                [[ $included == "$earlier"/* ]] && continue 2
            done
            if $check; then
                echo "standin/runner/$part/ includes standin/runner/$included, which builds on it:" \
                    "${line%%:*}" >&2
                status=1
            fi
            ;;
        esac
    done < <(git grep -n '^#include "standin/runner/' -- "standin/runner/$part/" || true)
done
exit $status
