#!/usr/bin/env bash
# Starts sheetload against a development database: a private Firebird server on loopback, a
# development database (schema, field catalogue, a few customers) and a program folder whose
# system/address.ini points at it. Extra arguments go to sheetload (default: DEBUGING, the
# window). The server keeps running for further runs; stop it with
#   scripts/firebird-instance.sh stop "$DEMO_DIR/firebird"
#
# Environment: DEMO_DIR (default ./demo), DEMO_FB_PORT (default 3057).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo=${DEMO_DIR:-$root/demo}
build=${BUILD_DIR:-$root/build}
fb_port=${DEMO_FB_PORT:-3057}
password=plumvorex

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target sheetload devdb

mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
prog=$demo/sheetload
mkdir -p "$prog/system" "$prog/Database"
db=$prog/Database/sivarodb.fdb

"$root/scripts/firebird-instance.sh" start "$demo/firebird" "$fb_port" "$password"
if [ ! -f "$db" ]; then
  "$build/tools/devdb/devdb" create "127.0.0.1/$fb_port:$db" --customers 20 --password "$password"
fi
cat > "$prog/system/address.ini" <<INI
[DATABASE_PATH]
clientserver_mode=1
database_server_ip=127.0.0.1/$fb_port
database_address_path=$prog/Database
databasecs_address_path=$prog/Database
databasecs_subid=
database_user=sysdba
database_password=$password
INI

if [ $# -eq 0 ]; then set -- DEBUGING; fi
exec "$build/sheetload/sheetload" --program-folder "$prog" "$@"
