#!/usr/bin/env bash
# Runs a private Firebird 3 server: its own root folder, port, security database, lock folder
# and SYSDBA password, listening on loopback only. It never touches the system's server or its
# settings, so tests and demos can start and stop as many as they like.
#
#   firebird-instance.sh start DIR PORT   prepare DIR (once) and start the server
#   firebird-instance.sh stop DIR         stop it (and wait until it is gone)
#   firebird-instance.sh env DIR          print the environment an embedded client needs to
#                                         share DIR's settings
#
# The SYSDBA password comes from the environment (ISC_PASSWORD), never from the command line,
# where every local user could read it; without it the development password is used.
# `start` refuses a port that something already listens on (exit 3), and reports success only
# once its own server answers: an attach to a probe database in DIR with that password.
set -euo pipefail
umask 077

FB_LIB=/usr/lib/x86_64-linux-gnu/firebird/3.0
FB_SERVER=/usr/sbin/firebird
cmd=${1:-}; dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop|env DIR [PORT] [PASSWORD]" >&2; exit 2; }
mkdir -p "$dir"; dir=$(cd "$dir" && pwd)

embedded() {
  FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/lock" "$@"
}

prepare() {
  local port=$1 password=$2
  chmod 700 "$dir"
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
      embedded isql-fb -q -bail -user SYSDBA >"$dir/isql.log" 2>&1 ||
      { echo "could not make the security database; see $dir/isql.log" >&2; cat "$dir/isql.log" >&2; exit 1; }
    # Only a digest is kept, to know whether the password changed since the last start; it is
    # for the owner's eyes only all the same.
    printf %s "$password" | sha256sum > "$dir/password.sha256"
    chmod 600 "$dir/password.sha256"
  fi
  if [ ! -f "$dir/probe.fdb" ]; then
    # The database the readiness check attaches to: only this server knows it by this path.
    printf "create database '%s';\ncommit;\n" "$dir/probe.fdb" |
      embedded isql-fb -q -bail -user SYSDBA >"$dir/isql.log" 2>&1 ||
      { echo "could not make the probe database; see $dir/isql.log" >&2; cat "$dir/isql.log" >&2; exit 1; }
  fi
}

port_held() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# An attach through the server, the password in the environment only.
answers() {
  local port=$1 password=$2
  printf "select 1 from rdb\$database;\n" |
    ISC_USER=SYSDBA ISC_PASSWORD="$password" isql-fb -q -bail "127.0.0.1/$port:$dir/probe.fdb" >/dev/null 2>&1
}

case "$cmd" in
  start)
    port=${3:?port}; password=${ISC_PASSWORD:-plumvorex}
    [ $# -le 3 ] || { echo "the password goes in ISC_PASSWORD, not on the command line" >&2; exit 2; }
    if [ -f "$dir/server.pid" ] && kill -0 "$(cat "$dir/server.pid")" 2>/dev/null; then
      answers "$port" "$password" && exit 0
      echo "the server of $dir runs but does not answer on port $port" >&2
      exit 1
    fi
    if port_held "$port"; then
      echo "port $port is already in use" >&2
      exit 3
    fi
    prepare "$port" "$password"
    FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/lock" \
      nohup "$FB_SERVER" >"$dir/server.log" 2>&1 </dev/null &
    pid=$!
    echo "$pid" > "$dir/server.pid"
    # Up to a minute: a cold start on a busy machine can be slow. The wait ends as soon as the
    # server answers, or at once when it dies (a port taken in the meantime, say).
    for _ in $(seq 1 300); do
      if ! kill -0 "$pid" 2>/dev/null; then break; fi
      if port_held "$port" && answers "$port" "$password"; then exit 0; fi
      sleep 0.2
    done
    kill "$pid" 2>/dev/null || true
    rm -f "$dir/server.pid"
    echo "firebird on port $port did not start; see $dir/server.log" >&2
    cat "$dir/server.log" >&2 || true
    if port_held "$port"; then exit 3; fi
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
