#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests and benchmarks.
#   pg-cluster.sh start DIR   initdb into DIR, listen on 127.0.0.1 on a free port only,
#                             print the superuser's URI (also kept in DIR/uri)
#   pg-cluster.sh stop DIR    stop it and remove DIR
# As root the server runs as the unprivileged user nobody (PostgreSQL refuses root).
set -euo pipefail
cmd=${1:-}; dir=${2:-}
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: pg-cluster.sh start|stop DIR" >&2; exit 2
fi
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -z "$bin" ]; then echo "pg-cluster.sh: PostgreSQL is not installed (scripts/deps.sh)" >&2; exit 1; fi
as=()
[ "$(id -u)" -eq 0 ] && as=(runuser -u nobody --)

case $cmd in
start)
  # What a run cut short left behind goes first.
  "$0" stop "$dir"
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  [ ${#as[@]} -gt 0 ] && chown nobody "$dir"
  chmod 700 "$dir"
  password=$(head -c 18 /dev/urandom | base64 | tr '+/' '-_')
  printf '%s\n' "$password" > "$dir/.pw"
  [ ${#as[@]} -gt 0 ] && chown nobody "$dir/.pw"
  "${as[@]}" "$bin/initdb" -D "$dir/data" -U korvel --pwfile="$dir/.pw" -A scram-sha-256 \
    -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  rm -f "$dir/.pw"
  # A port another program takes between the choice and the start: try again.
  for _ in 1 2 3 4 5; do
    port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    if "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start \
         -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c max_connections=200 -c fsync=off" >/dev/null; then
      uri="postgresql://korvel:$password@127.0.0.1:$port/postgres"
      printf '%s\n' "$uri" > "$dir/uri"
      chmod 600 "$dir/uri"
      printf '%s\n' "$uri"
      exit 0
    fi
  done
  cat "$dir/server.log" >&2
  exit 1
  ;;
stop)
  [ -d "$dir/data" ] && "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
  ;;
*)
  echo "usage: pg-cluster.sh start|stop DIR" >&2; exit 2
  ;;
esac
