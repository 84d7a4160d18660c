#!/usr/bin/env bash
# The whole road of a call on a machine without telephony hardware:
#   a private Firebird server on loopback with a development database of synthetic customers,
#   a simulated caller-ID box on a pseudo-terminal ringing every few seconds (some callers are
#   customers, some are not), ringhub serving it (model code 3, autorun, call records on),
#   a listening client printing every packet it receives, and a watcher printing the call
#   records as they land in CTI. Ctrl-C stops everything this script started.
#
# Environment: DEMO_DIR (default ./demo), DEMO_PORT (client server, default 3060),
# DEMO_FB_PORT (default 3057), DEMO_RING_EVERY (seconds, default 4), DEMO_CUSTOMERS (default 2000),
# DEMO_PASSWORD (SYSDBA password of the demo's server, default the development one).
#
# The password never appears on a command line (any local user can read those): the tools get
# it through the environment (ISC_PASSWORD), ringhub from address.ini, readable by the owner only.
set -euo pipefail
umask 077
root=$(cd "$(dirname "$0")/.." && pwd)
demo=${DEMO_DIR:-$root/demo}
build=${BUILD_DIR:-$root/build}
port=${DEMO_PORT:-3060}
fb_port=${DEMO_FB_PORT:-3057}
ring_every=${DEMO_RING_EVERY:-4}
customers=${DEMO_CUSTOMERS:-2000}
export ISC_PASSWORD=${DEMO_PASSWORD:-plumvorex}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target ringhub devdb boxsim ringlisten

mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
prog=$demo/ringhub
mkdir -p "$prog/system" "$prog/Database" "$demo/run"
chmod 700 "$demo/run"
db=$prog/Database/sivarodb.fdb

pids=()
cleanup() {
  trap - INT TERM EXIT
  echo "[demo] stopping"
  if [ -n "${ringhub_pid:-}" ]; then kill "$ringhub_pid" 2>/dev/null || true; wait "$ringhub_pid" 2>/dev/null || true; fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  "$root/scripts/firebird-instance.sh" stop "$demo/firebird" || true
}
trap cleanup INT TERM EXIT

echo "[demo] Firebird on 127.0.0.1:$fb_port"
"$root/scripts/firebird-instance.sh" start "$demo/firebird" "$fb_port"
url="127.0.0.1/$fb_port:$db"
if [ ! -f "$db" ]; then
  echo "[demo] creating the development database with $customers customers"
  "$build/tools/devdb/devdb" create "$url" --customers "$customers"
fi

# Callers: four customers (one per party where there is one) and two strangers.
mapfile -t known < <("$build/tools/devdb/devdb" list-phones "$url" 4 | awk '{print $1}')
numbers=$(IFS=,; echo "${known[*]},0212345678,01099998888")
echo "[demo] customers who will call:"
"$build/tools/devdb/devdb" list-phones "$url" 4 | sed 's/^/[demo]   /'

cat > "$prog/system/address.ini" <<INI
[DATABASE_PATH]
clientserver_mode=1
database_server_ip=127.0.0.1/$fb_port
database_address_path=$prog/Database
databasecs_address_path=$prog/Database
database_subid=
database_user=sysdba
database_password=$ISC_PASSWORD
INI
chmod 600 "$prog/system/address.ini"

echo "[demo] caller-ID box simulator (CTI-131), ringing every $ring_every s"
coproc BOXSIM { exec "$build/tools/boxsim/boxsim" --model CTI-131 --ring-every "$ring_every" --numbers "$numbers" 2> >(sed -u 's/^/[box] /' >&2); }
pids+=("$BOXSIM_PID")
read -r -t 10 pty <&"${BOXSIM[0]}" || { echo "[demo] the box simulator did not start" >&2; exit 1; }
echo "[demo] box on $pty"

cat > "$prog/system/cti_cs.ini" <<INI
[CTI_INFO]
autorun=1
csadmin2save=1
device_offset=3
com_port=$pty
start_time_sec=2
main_port=$port
INI

XDG_RUNTIME_DIR=$demo/run "$build/ringhub/ringhub" --headless --program-folder "$prog" \
  > >(sed -u 's/^/[ringhub] /') 2>&1 &
ringhub_pid=$!

for _ in $(seq 1 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
"$build/tools/ringlisten/ringlisten" --port "$port" > >(sed -u 's/^/[client] /') 2>&1 &
pids+=("$!")

# Print each call record as it lands in CTI.
(
  export ISC_USER=SYSDBA
  seen=""
  while sleep 2; do
    rows=$(printf "SET HEADING OFF;\nSELECT FIRST 5 OID, TELNO, NAME, NAMEMODE FROM CTI ORDER BY OID DESC;\n" |
      isql-fb -q "$url" 2>/dev/null | iconv -f CP949 -t UTF-8 -c | sed '/^\s*$/d' | tac) || continue
    while IFS= read -r row; do
      oid=${row%% *}
      [[ "$oid" > "$seen" ]] || continue
      seen=$oid
      echo "[database] CTI $(echo "$row" | tr -s ' ')"
    done <<< "$rows"
  done
) &
pids+=("$!")

echo "[demo] running; Ctrl-C stops everything"
echo "[demo] ring by hand: XDG_RUNTIME_DIR=$demo/run $build/ringhub/ringhub --ring 0212345678"
wait "$ringhub_pid"
