#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for a test, listening only on a Unix
# socket in its own directory (no TCP port to collide with anything).
#
#   postgres-cluster.sh create DIR   initdb in DIR/data and start it; prints
#                                    the connection URI on standard output
#   postgres-cluster.sh stop DIR     stops the server (the data stays)
#   postgres-cluster.sh start DIR    starts it again
#   postgres-cluster.sh remove DIR   stops it when running and removes DIR
#
# The server refuses to run as root, so as root it runs as `nobody`.
# Exit 77 with the reason on standard error when no cluster can be had
# (no server installed, no such user), 1 for any other failure.
set -euo pipefail

command=${1:?usage: $0 create|stop|start|remove DIR}
dir=${2:?usage: $0 create|stop|start|remove DIR}

skip() { echo "$*" >&2; exit 77; }

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1 || true)
[ -n "$bindir" ] && [ -x "$bindir/initdb" ] || skip "no PostgreSQL server here (Debian's postgresql package)"

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || skip "setpriv (util-linux) is needed to run the server as nobody"
    id nobody >/dev/null 2>&1 || skip "no user nobody to run the server as"
    setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups -- "$@"
  else
    "$@"
  fi
}

pg_ctl_() {
  # -o: the socket in DIR, no TCP, no fsync (nothing here outlives the test)
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
    -o "-k $dir -c listen_addresses= -F" "$@" >/dev/null
}

case "$command" in
  create)
    mkdir -p "$dir"
    [ "$(id -u)" -ne 0 ] || chown nobody "$dir"
    as_owner "$bindir/initdb" -D "$dir/data" -U postgres -A trust --no-sync -E UTF8 \
      >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    pg_ctl_ start || { cat "$dir/server.log" >&2; exit 1; }
    echo "postgresql://postgres@/postgres?host=$dir"
    ;;
  start) pg_ctl_ start ;;
  stop) pg_ctl_ -m fast stop ;;
  remove)
    if [ -f "$dir/data/postmaster.pid" ]; then
      pg_ctl_ -m immediate stop || true
    fi
    rm -rf "$dir"
    ;;
  *) echo "usage: $0 create|stop|start|remove DIR" >&2; exit 2 ;;
esac
