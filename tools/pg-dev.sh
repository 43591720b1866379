#!/usr/bin/env bash
# A throw-away PostgreSQL server for development and tests, from Debian's postgresql package.
#
#   tools/pg-dev.sh start STATE_DIR   make a cluster in a temporary folder, start it on a free
#                                     loopback port, write its address to STATE_DIR/url
#   tools/pg-dev.sh url STATE_DIR     print that address
#   tools/pg-dev.sh stop STATE_DIR    stop the server and remove its folder
#
# initdb and the server refuse to run as root; run as root, the script runs them as the
# unprivileged user "nobody" in a folder that user owns. Connections need no password: the
# server listens on 127.0.0.1 only and trusts whoever reaches it there.
set -euo pipefail

usage() {
  echo "usage: $0 start|stop|url STATE_DIR" >&2
  exit 2
}

[[ $# -eq 2 ]] || usage
command=$1
state=$2

# The newest installed server version, wherever Debian put it.
pg_bin() {
  local dir
  dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
  if [[ -z "$dir" || ! -x "$dir/initdb" ]]; then
    echo "$0: no PostgreSQL server found under /usr/lib/postgresql (install the postgresql package)" >&2
    exit 1
  fi
  echo "$dir"
}

# Runs a command as the cluster's owner: ourselves, or "nobody" when we are root.
as_owner() {
  if [[ $(id -u) -eq 0 ]]; then
    (cd / && runuser -u nobody -- "$@")
  else
    (cd / && "$@")
  fi
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# Stops the server STATE_DIR names, if any, and removes its folder.
stop_server() {
  [[ -f "$state/datadir" ]] || return 0
  local data bin
  data=$(cat "$state/datadir")
  bin=$(pg_bin)
  if [[ -f "$data/db/postmaster.pid" ]]; then
    as_owner "$bin/pg_ctl" -D "$data/db" -m fast -w -t 60 stop >/dev/null 2>&1 || {
      # pg_ctl could not stop it; end the server by the process id it was started with.
      [[ -f "$state/pid" ]] && kill "$(cat "$state/pid")" 2>/dev/null || true
    }
  fi
  rm -rf "$data"
  rm -f "$state/datadir" "$state/url" "$state/pid"
}

case "$command" in
start)
  bin=$(pg_bin)
  mkdir -p "$state"
  # A run that was cut short may have left its server behind.
  stop_server
  data=$(mktemp -d "${TMPDIR:-/tmp}/mossbrick-pg.XXXXXX")
  if [[ $(id -u) -eq 0 ]]; then chown nobody "$data"; fi
  chmod 700 "$data"
  echo "$data" > "$state/datadir"
  as_owner "$bin/initdb" -D "$data/db" -U mossbrick -A trust -E UTF8 --locale=C.UTF-8 >"$state/initdb.log" 2>&1 || {
    cat "$state/initdb.log" >&2
    exit 1
  }
  # A few tries, in case another program takes the free port between the look and the start.
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    # No Unix socket: its path would have to stay short, and the tests use TCP anyway.
    if as_owner "$bin/pg_ctl" -D "$data/db" -l "$data/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories= -c max_connections=200 -c fsync=off" \
        start >"$state/pg_ctl.log" 2>&1; then
      head -n 1 "$data/db/postmaster.pid" > "$state/pid"
      echo "postgresql://mossbrick@127.0.0.1:$port/postgres" > "$state/url"
      cat "$state/url"
      exit 0
    fi
    echo "$0: start on port $port failed (try $attempt):" >&2
    tail -n 5 "$data/server.log" >&2 2>/dev/null || cat "$state/pg_ctl.log" >&2
  done
  exit 1
  ;;
url)
  cat "$state/url"
  ;;
stop)
  stop_server
  ;;
*)
  usage
  ;;
esac
