#!/usr/bin/env bash
# Runs a private Firebird 3 server: its own root folder, port, security database, lock folder
# and SYSDBA password, listening on loopback only. It never touches the system's server or its
# settings, so tests and demos can start and stop as many as they like.
#
#   firebird-instance.sh start DIR PORT [PASSWORD]   prepare DIR (once) and start the server
#   firebird-instance.sh stop DIR                    stop it (and wait until it is gone)
#   firebird-instance.sh env DIR                     print the environment an embedded client
#                                                    needs to share DIR's settings
set -euo pipefail

FB_LIB=/usr/lib/x86_64-linux-gnu/firebird/3.0
FB_SERVER=/usr/sbin/firebird
cmd=${1:-}; dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop|env DIR [PORT] [PASSWORD]" >&2; exit 2; }
mkdir -p "$dir"; dir=$(cd "$dir" && pwd)

prepare() {
  local port=$1 password=$2
  mkdir -p "$dir/lock"
  for f in intl plugins lib UDF firebird.msg; do ln -sfn "$FB_LIB/$f" "$dir/$f"; done
  cp -f /etc/firebird/3.0/plugins.conf "$dir/plugins.conf"
  cat > "$dir/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $dir/security3.fdb
UdfAccess = None
IpcName = fb_$port
CONF
  echo "security.db = $dir/security3.fdb" > "$dir/databases.conf"
  if [ ! -f "$dir/security3.fdb" ] || [ "$(cat "$dir/password.sha256" 2>/dev/null)" != "$(printf %s "$password" | sha256sum)" ]; then
    rm -f "$dir/security3.fdb"
    # A security database of our own, made embedded (no server, no password needed): the
    # system's copy is readable only by root and the firebird group. Srp adds its user table
    # on first use.
    printf "create database '%s';\ncreate or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" \
        "$dir/security3.fdb" "${password//\'/\'\'}" |
      FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/lock" \
      isql-fb -q -bail -user SYSDBA >"$dir/isql.log" 2>&1 ||
      { echo "could not make the security database; see $dir/isql.log" >&2; cat "$dir/isql.log" >&2; exit 1; }
    # Only a digest is kept, to know whether the password changed since the last start.
    printf %s "$password" | sha256sum > "$dir/password.sha256"
  fi
}

case "$cmd" in
  start)
    port=${3:?port}; password=${4:-plumvorex}
    if [ -f "$dir/server.pid" ] && kill -0 "$(cat "$dir/server.pid")" 2>/dev/null; then exit 0; fi
    prepare "$port" "$password"
    FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/lock" \
      nohup "$FB_SERVER" >"$dir/server.log" 2>&1 </dev/null &
    echo $! > "$dir/server.pid"
    for _ in $(seq 1 100); do
      if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then exit 0; fi
      kill -0 "$(cat "$dir/server.pid")" 2>/dev/null || break
      sleep 0.1
    done
    echo "firebird on port $port did not start; see $dir/server.log" >&2
    cat "$dir/server.log" >&2 || true
    exit 1
    ;;
  stop)
    [ -f "$dir/server.pid" ] || exit 0
    pid=$(cat "$dir/server.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$dir/server.pid"
    ;;
  env)
    echo "FIREBIRD=$dir FIREBIRD_LOCK=$dir/lock FIREBIRD_TMP=$dir/lock"
    ;;
  *) echo "unknown command $cmd" >&2; exit 2 ;;
esac
