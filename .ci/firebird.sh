#!/bin/bash
# Starts or stops a private Firebird server on 127.0.0.1 for the tests.
#
#   bash .ci/firebird.sh start   # prints "export NAME=value" lines to eval
#   bash .ci/firebird.sh stop
#
# The server gets a root folder of its own (EVT_FB_ROOT, default
# /tmp/evt-fbserver): its own firebird.conf (port, bind address), its own
# security database with the administrator password from
# EVT_TEST_FB_PASSWORD (a random one when unset), and links to the system's
# plugins and messages. Nothing of the system's Firebird setup is changed.
# Run as root (or as a user who may run /usr/sbin/firebird and write /tmp).
set -euo pipefail

cmd=${1:-start}
ROOT=${EVT_FB_ROOT:-/tmp/evt-fbserver}
PORT=${EVT_TEST_FB_PORT:-3051}
HOST=127.0.0.1
FB_USER=SYSDBA
SERVER=${EVT_FB_SERVER:-/usr/sbin/firebird}
ISQL=${EVT_FB_ISQL:-isql-fb}

log() { echo "firebird.sh: $*" >&2; }

system_root() {
  for d in /usr/lib/x86_64-linux-gnu/firebird/3.0 /usr/lib/aarch64-linux-gnu/firebird/3.0 \
           /usr/lib/firebird/3.0 /opt/firebird; do
    [ -e "$d/plugins/libEngine12.so" ] && { echo "$d"; return 0; }
  done
  return 1
}

stop_server() {
  if [ -f "$ROOT/server.pid" ]; then
    pid=$(cat "$ROOT/server.pid")
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$ROOT/server.pid"
  fi
}

port_open() { (exec 3<>"/dev/tcp/$HOST/$PORT") 2>/dev/null; }

case "$cmd" in
stop)
  stop_server
  log "stopped"
  ;;
start)
  SYS=$(system_root) || { log "no Firebird installation found"; exit 1; }
  [ -x "$SERVER" ] || { log "no server binary $SERVER"; exit 1; }
  PASS=${EVT_TEST_FB_PASSWORD:-$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)}
  stop_server
  if port_open; then log "port $PORT on $HOST is taken by another program"; exit 1; fi
  mkdir -p "$ROOT/data"
  chmod 0777 "$ROOT/data" # test databases from any user
  for e in plugins intl firebird.msg plugins.conf UDF lib; do
    [ -e "$SYS/$e" ] && ln -sfn "$SYS/$e" "$ROOT/$e"
  done
  cat > "$ROOT/firebird.conf" <<CONF
RemoteServicePort = $PORT
RemoteBindAddress = $HOST
SecurityDatabase = $ROOT/security3.fdb
ServerMode = Super
AuthServer = Srp
UserManager = Srp
WireCrypt = Enabled
CONF
  : > "$ROOT/databases.conf"
  # A fresh security database holding only the administrator.
  rm -f "$ROOT/security3.fdb"
  sql_pass=${PASS//\'/\'\'}
  FIREBIRD="$ROOT" "$ISQL" -q -user "$FB_USER" >/dev/null <<SQL
CREATE DATABASE '$ROOT/security3.fdb';
CREATE USER $FB_USER PASSWORD '$sql_pass';
COMMIT;
SQL
  FIREBIRD="$ROOT" nohup "$SERVER" > "$ROOT/server.out" 2>&1 < /dev/null &
  echo $! > "$ROOT/server.pid"
  for _ in $(seq 1 100); do port_open && break; sleep 0.1; done
  if ! port_open; then
    log "the server did not start; see $ROOT/server.out and $ROOT/firebird.log"
    stop_server
    exit 1
  fi
  log "listening on $HOST:$PORT (root $ROOT)"
  echo "export EVT_TEST_FB_HOST=$HOST"
  echo "export EVT_TEST_FB_PORT=$PORT"
  echo "export EVT_TEST_FB_USER=$FB_USER"
  printf 'export EVT_TEST_FB_PASSWORD=%q\n' "$PASS"
  echo "export EVT_TEST_FB_DIR=$ROOT/data"
  ;;
*)
  echo "usage: $0 start|stop" >&2
  exit 2
  ;;
esac
