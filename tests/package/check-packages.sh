#!/usr/bin/env bash
# Checks the Debian packages `make package` made: their fields and files,
# then installs the amd64 ones on this machine, runs the installed
# `zevo-host --demo` from an unrelated directory, compiles every installed
# contract header, and purges the packages again, so that the machine is
# left as it was. It installs system packages, so it runs as root and is
# not part of `make test`.
#
#   tests/package/check-packages.sh [PACKAGE_DIR]   (default build/packages)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
package_dir=$(cd "${1:-$root/build/packages}" && pwd)
native_triplet=x86_64-linux-gnu
installed=(vatu-korm1-plugin zevo-host-headers zevo-standin-host)

fail() {
  echo "check-packages: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "installs packages: run as root"
"$root/tools/install-deps.sh" sqlite3 systemd iproute2 man-db lintian
for package in "${installed[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    fail "$package is installed already; this check would remove it afterwards"
  fi
done

# The file of package $1 for architecture $2, of whatever version.
deb() {
  local matches=("$package_dir/$1_"*"_$2.deb")
  echo "${matches[0]}"
}

# $1 the package file, $2 the expected Architecture, then the paths it must
# hold; every file it holds must be among them.
expect_package() {
  local file=$1 architecture=$2
  shift 2
  [ -f "$file" ] || fail "missing $file"
  [ "$(dpkg-deb -f "$file" Architecture)" = "$architecture" ] ||
    fail "$file: Architecture is not $architecture"
  for field in Maintainer Description; do
    [ -n "$(dpkg-deb -f "$file" "$field")" ] || fail "$file: no $field"
  done
  local held expected
  held=$(dpkg-deb -c "$file" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort)
  expected=$(printf '%s\n' "$@" | sort)
  [ "$held" = "$expected" ] ||
    fail "$file holds other files than expected:$(diff <(echo "$expected") <(echo "$held") | sed 's/^/  /')"
  echo "check-packages: $(basename "$file"): $# files, as expected"
}

# $1 the package file, then the packages its Depends must name.
expect_depends() {
  local file=$1 depends names package
  shift
  depends=$(dpkg-deb -f "$file" Depends)
  names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<< "$depends")
  for package in "$@"; do
    grep -qxF "$package" <<< "$names" || fail "$file: Depends ($depends) lacks $package"
  done
}

headers=()
for header in "$root"/host/*.h; do
  headers+=("/usr/include/zevo/host/$(basename "$header")")
done

# Each package's copyright and changelog, where Debian's tools look for them.
copyright_of() { echo "/usr/share/doc/$1/copyright"; }
changelog_of() { echo "/usr/share/doc/$1/changelog.gz"; }

expect_package "$(deb vatu-korm1-plugin amd64)" amd64 \
  "/usr/lib/$native_triplet/zevo/plugins/vatu_korm1.so" "$(copyright_of vatu-korm1-plugin)" \
  "$(changelog_of vatu-korm1-plugin)"
expect_package "$(deb vatu-korm1-plugin armhf)" armhf \
  /usr/lib/arm-linux-gnueabihf/zevo/plugins/vatu_korm1.so "$(copyright_of vatu-korm1-plugin)" \
  "$(changelog_of vatu-korm1-plugin)"
expect_package "$(deb zevo-host-headers all)" all "${headers[@]}" "$(copyright_of zevo-host-headers)" \
  "$(changelog_of zevo-host-headers)"
# The man pages made from the programs' help: zevo-host's, bacnet-sim's and
# one for each command the packaged zevo-host lists, which runs here from
# the extracted package as from any prefix; and the configuration file's.
packaged_man_pages() {
  local extracted
  extracted=$(mktemp -d)
  dpkg-deb -x "$(deb zevo-standin-host amd64)" "$extracted"
  echo /usr/share/man/man1/zevo-host.1.gz /usr/share/man/man1/bacnet-sim.1.gz \
    /usr/share/man/man5/zevo-host.json.5.gz
  "$extracted/usr/bin/zevo-host" --help | sed -n '/^Commands/,/^$/{/^  /p}' |
    awk '{ print "/usr/share/man/man1/zevo-host-" $1 ".1.gz" }'
  rm -rf "$extracted"
}
man_pages=$(packaged_man_pages)
# $1 the multiarch triplet: what the stand-in host's package holds.
standin_files() {
  echo /usr/bin/zevo-host /usr/bin/bacnet-sim "/usr/lib/$1/zevo/libzevo_standin.so" \
    /usr/lib/systemd/system/zevo-host.service /etc/zevo/host.json \
    /usr/share/doc/zevo-standin-host/settings.md "$(copyright_of zevo-standin-host)" \
    "$(changelog_of zevo-standin-host)" $man_pages
  (cd "$root/standin/service" && find examples -type f | sed 's|^|/usr/share/doc/zevo-standin-host/|')
}
# shellcheck disable=SC2046 # a list of paths without spaces
expect_package "$(deb zevo-standin-host amd64)" amd64 $(standin_files "$native_triplet")
# shellcheck disable=SC2046
expect_package "$(deb zevo-standin-host armhf)" armhf $(standin_files arm-linux-gnueabihf)
for arch in amd64 armhf; do
  expect_depends "$(deb vatu-korm1-plugin $arch)" libc6 libstdc++6 libjsoncpp25
  expect_depends "$(deb zevo-standin-host $arch)" libc6 libstdc++6 libjsoncpp25 libsqlite3-0 libjs-dygraphs
  conffiles=$(dpkg-deb --ctrl-tarfile "$(deb zevo-standin-host $arch)" | tar -xOf - ./conffiles)
  [ "$conffiles" = /etc/zevo/host.json ] ||
    fail "zevo-standin-host ($arch): conffiles are '$conffiles', not /etc/zevo/host.json"
done
expect_depends "$(deb zevo-host-headers all)" libboost-dev libjsoncpp-dev
# The copyright is in the machine-readable format, which its first line names.
for file in "$package_dir"/*.deb; do
  package=$(dpkg-deb -f "$file" Package)
  format=$(dpkg-deb --fsys-tarfile "$file" | tar -xOf - ".$(copyright_of "$package")" | head -1)
  [ "$format" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "$file: its copyright starts '$format', not the machine-readable format's Format line"
done

# Debian's own check of the packages finds no error. Its warnings are
# shown, as they leave the packages usable. It unpacks what it checks, so
# it runs as nobody, not as root: on copies of the packages in a folder
# of their own that nobody may read and work in, since the checkout may
# lie under a folder only root enters (a clone into mktemp -d's).
lintian_dir=$(mktemp -d)
chmod 755 "$lintian_dir"
install -m 644 "$package_dir"/*.deb "$lintian_dir"
lintian_status=0
lintian_report=$(cd "$lintian_dir" && setpriv --reuid=nobody --regid=nogroup --clear-groups --no-new-privs \
  env HOME=/nonexistent lintian --fail-on error --tag-display-limit 0 ./*.deb 2>&1) || lintian_status=$?
rm -rf "$lintian_dir"
[ -z "$lintian_report" ] || sed 's/^/check-packages: lintian: /' <<< "$lintian_report"
[ "$lintian_status" -eq 0 ] || fail "lintian finds errors in the packages, or could not check them (above)"
echo "check-packages: lintian: no errors, $(grep -c '^W: ' <<< "$lintian_report" || true) warnings"

scratch=$(mktemp -d)
purge() {
  dpkg --purge "${installed[@]}" > /dev/null
  rm -rf "$scratch"
}

# The version of libstdc++6, the GCC release, that brought each symbol
# version of libstdc++.
gcc_release_of_glibcxx() {
  case $1 in
    GLIBCXX_3.4.2[0-8]) echo 10 ;;
    GLIBCXX_3.4.29) echo 11 ;;
    GLIBCXX_3.4.30) echo 12 ;;
    GLIBCXX_3.4.31) echo 13 ;;
    *) fail "no GCC release known here for $1" ;;
  esac
}

# The armhf packages hold the field target's code, and their Depends,
# written by hand, name the package of every library it links: the package
# that holds the same library on this machine, as Debian names it alike on
# every architecture; libstdc++6 at the release its newest symbol needs.
# $1 the package, then the files of code it holds.
expect_armhf_depends() {
  local name=$1 file soname owner newest needed stated
  shift
  dpkg-deb -x "$(deb "$name" armhf)" "$scratch/$name"
  for file in "$@"; do
    file=$scratch/$name$file
    readelf -h "$file" | grep -qE 'Machine: +ARM$' || fail "$file is not ARM code"
    for soname in $(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      case $soname in
        # The dynamic loader (linked for thread-local storage) is named
        # after its architecture, and libc6 carries it on each.
        ld-linux*) owner=libc6 ;;
        # The stand-in host's own library, in the same package.
        libzevo_standin.so) continue ;;
        *) owner=$(dpkg -S "*/$native_triplet/$soname" | head -1 | cut -d: -f1) ||
             fail "no package of this machine holds $soname, which $file links" ;;
      esac
      expect_depends "$(deb "$name" armhf)" "$owner"
    done
    newest=$(readelf -V "$file" | grep -oE 'GLIBCXX_3\.4\.[0-9]+' | sort -uV | tail -1)
    [ -n "$newest" ] || continue
    needed=$(gcc_release_of_glibcxx "$newest")
    stated=$(dpkg-deb -f "$(deb "$name" armhf)" Depends | grep -oE 'libstdc\+\+6 \(>= [0-9]+' | grep -oE '[0-9]+$')
    [ "${stated:-0}" -ge "$needed" ] ||
      fail "$file needs $newest of libstdc++6 $needed, its package states ${stated:-no version}"
  done
}
expect_armhf_depends vatu-korm1-plugin /usr/lib/arm-linux-gnueabihf/zevo/plugins/vatu_korm1.so
expect_armhf_depends zevo-standin-host /usr/bin/zevo-host /usr/bin/bacnet-sim \
  /usr/lib/arm-linux-gnueabihf/zevo/libzevo_standin.so

trap purge EXIT
dpkg -i "$(deb vatu-korm1-plugin amd64)" "$(deb zevo-host-headers all)" \
  "$(deb zevo-standin-host amd64)" > /dev/null

# The installed runner carries its library through its run path and finds
# the plug-in in the plug-in directory, as nothing lies beside it.
library=$(ldd /usr/bin/zevo-host | awk '$1 == "libzevo_standin.so" { print $3 }')
[ "$(realpath -m "$library")" = "/usr/lib/$native_triplet/zevo/libzevo_standin.so" ] ||
  fail "/usr/bin/zevo-host finds libzevo_standin.so at '$library', not in its private directory"
[ ! -e /usr/bin/vatu_korm1.so ] || fail "a plug-in lies beside the installed runner"

# The service: its unit passes systemd's own check, and its command line,
# run as the unit runs it (a user of its own as DynamicUser= makes, the
# state directory as the working directory, the installed configuration),
# polls the example's device and writes the history there. The example
# polls bacnet-sim at 127.0.0.1:47808, so both run in a network namespace
# of their own, whose loopback nothing else shares. SIGTERM stops the host,
# as systemd does.
unit=/usr/lib/systemd/system/zevo-host.service
systemd-analyze verify "$unit" || fail "systemd-analyze verify $unit failed"
unit_value() { sed -n "s/^$1=//p" "$unit"; }
state_directory=/var/lib/$(unit_value StateDirectory)
[ "$(unit_value WorkingDirectory)" = "%S/$(unit_value StateDirectory)" ] ||
  fail "$unit: WorkingDirectory is not its StateDirectory"
[ "$(unit_value DynamicUser)" = yes ] || fail "$unit runs as no user of its own"
[ "$state_directory" = /var/lib/zevo-host ] || fail "$unit keeps its state in $state_directory"
[ ! -e "$state_directory" ] || fail "$state_directory exists already"
# A user id of systemd's range for dynamic users that nobody has.
service_uid=61184
while getent passwd "$service_uid" > /dev/null || getent group "$service_uid" > /dev/null; do
  service_uid=$((service_uid + 1))
done
service_netns=zevo-package-check-$$
ip netns add "$service_netns"
ip -n "$service_netns" link set lo up
service_pids=()
purge_service() {
  local pid
  for pid in "${service_pids[@]}"; do
    kill "$pid" 2> /dev/null || true
  done
  ip netns del "$service_netns" 2> /dev/null || true
  rm -rf "$state_directory"
  purge
}
trap purge_service EXIT
install -d -m 0750 -o "$service_uid" -g "$service_uid" "$state_directory"
ip netns exec "$service_netns" /usr/bin/bacnet-sim > "$scratch/sim.out" 2>&1 &
service_pids+=($!)
for _ in $(seq 100); do
  grep -q '^listening 127.0.0.1:47808$' "$scratch/sim.out" && break
  sleep 0.05
done
# ip netns exec, setpriv and sh each replace themselves with the next, so
# the pid is zevo-host's.
ip netns exec "$service_netns" setpriv --reuid="$service_uid" --regid="$service_uid" \
  --clear-groups --no-new-privs sh -c "cd '$state_directory' && exec $(unit_value ExecStart)" \
  > "$scratch/service.out" 2> "$scratch/service.err" &
host_pid=$!
service_pids+=("$host_pid")
history_rows() {
  sqlite3 "file:$state_directory/zevo-history.db?mode=ro" 'SELECT count(*) FROM history' 2> /dev/null ||
    echo 0
}
for _ in $(seq 300); do
  [ "$(history_rows)" -ge 1 ] && break
  sleep 0.1
done
[ "$(history_rows)" -ge 1 ] ||
  fail "the service's command line saved no history in $state_directory: $(cat "$scratch/service.err")"
kill -TERM "$host_pid"
host_status=0
wait "$host_pid" || host_status=$?
[ "$host_status" -eq 0 ] ||
  fail "the service's command line ended with status $host_status on SIGTERM: $(cat "$scratch/service.err")"
owner=$(stat -c %u "$state_directory/zevo-history.db")
[ "$owner" -eq "$service_uid" ] || fail "the history belongs to uid $owner, not the service's"
echo "check-packages: the service's command line polled as uid $service_uid, $(history_rows) history rows in $state_directory, stopped on SIGTERM"

cd "$scratch"
demo_output=$(timeout 60 /usr/bin/zevo-host --demo --rounds 1 2>&1) ||
  fail "zevo-host --demo --rounds 1 failed:
$demo_output"
record='^record 300 [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8} bi=[01]{19} ai=\[[^]]+\]$'
grep -qE "$record" <<< "$demo_output" ||
  fail "zevo-host --demo printed no record:
$demo_output"
grep -E "$record" <<< "$demo_output" | head -1 | sed 's/^/check-packages: installed demo: /'

# The configuration file's reference is installed where man finds it, and
# names every key of the list it is made from.
config_page=$(man -P cat 5 zevo-host.json 2> /dev/null) || fail "man 5 zevo-host.json shows no page"
"$root/tools/make-config-reference.sh" keys "$root/standin/runner/config/host_config_keys.txt" "$scratch/keys"
while IFS=$'\t' read -r _ key; do
  grep -qw -- "$key" <<< "$config_page" || fail "man 5 zevo-host.json does not name the key $key"
done < "$scratch/keys"
echo "check-packages: man 5 zevo-host.json names all $(wc -l < "$scratch/keys") keys"

# Each contract header compiles alone with only the installed include path.
for header in "${headers[@]}"; do
  printf '#include "host/%s"\n' "$(basename "$header")" |
    g++ -std=c++17 -fsyntax-only -I/usr/include/zevo -I/usr/include/jsoncpp -x c++ - ||
    fail "$header does not compile alone from the installed headers"
done
echo "check-packages: ${#headers[@]} installed headers compile alone"

trap - EXIT
cd /
purge_service
for package in "${installed[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    fail "$package is still installed"
  fi
done
[ ! -e /usr/bin/zevo-host ] && [ ! -e "/usr/lib/$native_triplet/zevo" ] && [ ! -e /usr/include/zevo ] &&
  [ ! -e /etc/zevo ] && [ ! -e /usr/lib/systemd/system/zevo-host.service ] ||
  fail "files of the packages are left after purging"
echo "check-packages: installed, ran the demo and purged again"
