#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests and benchmarks.
#   pg-cluster.sh start DIR   a new cluster listening on 127.0.0.1 on a free port only;
#                             prints the superuser's URI, also kept in DIR/uri
#   pg-cluster.sh stop DIR    stop it and remove it and DIR
#   pg-cluster.sh restart DIR stop it (fast: sessions are cut) and start it again, same port
# The cluster itself lives in a folder of its own under /tmp (named in DIR/where): as
# root the server runs as the unprivileged user nobody (PostgreSQL refuses root), who
# may not be able to reach DIR.
set -euo pipefail
cmd=${1:-}; dir=${2:-}
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: pg-cluster.sh start|stop|restart DIR" >&2; exit 2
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
  chmod 700 "$dir"
  home=$(mktemp -d /tmp/korvel-pg.XXXXXX)
  printf '%s\n' "$home" > "$dir/where"
  [ ${#as[@]} -gt 0 ] && chown nobody "$home"
  password=$(head -c 18 /dev/urandom | base64 | tr '+/' '-_')
  (umask 077; printf '%s\n' "$password" > "$home/pw")
  [ ${#as[@]} -gt 0 ] && chown nobody "$home/pw"
  "${as[@]}" "$bin/initdb" -D "$home/data" -U korvel --pwfile="$home/pw" -A scram-sha-256 \
    -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  rm -f "$home/pw"
  # A port another program takes between the choice and the start: try again.
  for _ in 1 2 3 4 5; do
    port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    if "${as[@]}" "$bin/pg_ctl" -D "$home/data" -l "$home/server.log" -w -t 60 start \
         -o "-c listen_addresses=127.0.0.1 -p $port -k $home -c max_connections=200 -c fsync=off" >/dev/null; then
      uri="postgresql://korvel:$password@127.0.0.1:$port/postgres"
      (umask 077; printf '%s\n' "$uri" > "$dir/uri")
      printf '%s\n' "$uri"
      exit 0
    fi
  done
  cat "$home/server.log" >&2
  exit 1
  ;;
stop)
  if [ -f "$dir/where" ]; then
    home=$(cat "$dir/where")
    case $home in
      /tmp/korvel-pg.*)
        [ -d "$home/data" ] && "${as[@]}" "$bin/pg_ctl" -D "$home/data" -m immediate -w stop >/dev/null 2>&1 || true
        rm -rf "$home" ;;
    esac
  fi
  rm -rf "$dir"
  ;;
restart)
  home=$(cat "$dir/where")
  "${as[@]}" "$bin/pg_ctl" -D "$home/data" -l "$home/server.log" -m fast -w -t 60 restart >/dev/null
  ;;
*)
  echo "usage: pg-cluster.sh start|stop|restart DIR" >&2; exit 2
  ;;
esac
