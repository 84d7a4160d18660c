#!/usr/bin/env bash
# Starts sheetload against a development database: a private Firebird server on loopback (its
# own, apart from the demo's, so that stopping the demo leaves it running), a development
# database (schema, field catalogue, a few customers) and a program folder whose
# system/address.ini points at it. Extra arguments go to sheetload (default: DEBUGING, the
# window). The server keeps running for further runs; stop it with
#   scripts/firebird-instance.sh stop "$DEMO_DIR/sheetload-firebird"
#
# Environment: DEMO_DIR (default ./demo), SHEETLOAD_FB_PORT (default 3058),
# DEMO_PASSWORD (SYSDBA password of this server, default the development one).
#
# The password never appears on a command line (any local user can read those): the tools get
# it through the environment (ISC_PASSWORD), sheetload from address.ini, readable by the owner
# only.
set -euo pipefail
umask 077
root=$(cd "$(dirname "$0")/.." && pwd)
demo=${DEMO_DIR:-$root/demo}
build=${BUILD_DIR:-$root/build}
fb_port=${SHEETLOAD_FB_PORT:-3058}
export ISC_PASSWORD=${DEMO_PASSWORD:-plumvorex}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target sheetload devdb

mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
prog=$demo/sheetload
mkdir -p "$prog/system" "$prog/Database"
db=$prog/Database/sivarodb.fdb

"$root/scripts/firebird-instance.sh" start "$demo/sheetload-firebird" "$fb_port" || {
  status=$?
  [ $status -ne 3 ] || echo "sheetload-dev.sh: port $fb_port is taken; choose another: SHEETLOAD_FB_PORT=3059 $0" >&2
  exit $status
}
if [ ! -f "$db" ]; then
  "$build/tools/devdb/devdb" create "127.0.0.1/$fb_port:$db" --customers 20
fi
cat > "$prog/system/address.ini" <<INI
[DATABASE_PATH]
clientserver_mode=1
database_server_ip=127.0.0.1/$fb_port
database_address_path=$prog/Database
databasecs_address_path=$prog/Database
databasecs_subid=
database_user=sysdba
database_password=$ISC_PASSWORD
INI
chmod 600 "$prog/system/address.ini"

if [ $# -eq 0 ]; then set -- DEBUGING; fi
unset ISC_PASSWORD
exec "$build/sheetload/sheetload" --program-folder "$prog" "$@"
