#!/usr/bin/env bash
# run-demo.sh [--source box|kt|lg|mcid]
#
# The whole road of a call on a machine without telephony hardware:
#   a private Firebird server on loopback with a development database of synthetic customers,
#   a simulated source ringing every few seconds (some callers are customers, some are not),
#   ringhub serving it (autorun, call records on) with its window when there is a display
#   (DISPLAY or WAYLAND_DISPLAY set), headless otherwise, a listening client printing every
#   packet it receives, and a watcher printing the call records as they land in CTI. Ctrl-C
#   stops everything this script started.
#
# Sources: box   the caller-ID box on a pseudo-terminal (model code 3, the default)
#          kt    KT's Open API (ktsim, model code 14)
#          lg    two LG U+ centrex lines (lgsim, model code 1); every third call is dialled by
#                the line and recorded as "걸기" without a packet; calls connect and end, so
#                their rows get GUBUN, CETIME and CTIMES
#          mcid  the multi-line caller-ID unit (mcidsim, model code 11) on four lines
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
source=box
while [ $# -gt 0 ]; do
  case "$1" in
    --source)
      if [ $# -lt 2 ] || [ -z "$2" ] || [ "${2#-}" != "$2" ]; then
        echo "run-demo.sh: --source needs a value: box, kt, lg or mcid" >&2; exit 2
      fi
      source=$2; shift 2 ;;
    --source=*) source=${1#--source=}; shift ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "run-demo.sh: unknown argument $1 (try --help)" >&2; exit 2 ;;
  esac
done
case "$source" in
  box) sim=boxsim ;;
  kt) sim=ktsim ;;
  lg) sim=lgsim ;;
  mcid) sim=mcidsim ;;
  *) echo "run-demo.sh: --source is one of box, kt, lg, mcid" >&2; exit 2 ;;
esac

# What running needs; the test and benchmark tools come with scripts/test.sh. A new build
# folder leaves the tests and benchmarks out (they need those tools); one that has them keeps them.
"$root/scripts/install-deps.sh" run
configure=()
[ -f "$build/CMakeCache.txt" ] || configure=(-DRINGHUB_BUILD_TESTS=OFF -DRINGHUB_BUILD_BENCH=OFF)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target ringhub devdb "$sim" ringlisten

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
"$root/scripts/firebird-instance.sh" start "$demo/firebird" "$fb_port" || {
  status=$?
  [ $status -ne 3 ] || echo "[demo] port $fb_port is taken; choose another: DEMO_FB_PORT=3067 $0" >&2
  exit $status
}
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

# Starts a provider simulator that prints "listening PORT" once ready; sets sim_port.
start_provider() {
  local name=$1; shift
  coproc PROVIDER { exec "$build/tools/$name/$name" "$@" 2> >(sed -u "s/^/[$name] /" >&2); }
  pids+=("$PROVIDER_PID")
  local line
  read -r -t 10 line <&"${PROVIDER[0]}" || { echo "[demo] $name did not start" >&2; exit 1; }
  sim_port=${line#listening }
}

common_settings="autorun=1
csadmin2save=1
start_time_sec=2
main_port=$port"
case "$source" in
  box)
    echo "[demo] caller-ID box simulator (CTI-131), ringing every $ring_every s"
    coproc BOXSIM { exec "$build/tools/boxsim/boxsim" --model CTI-131 --ring-every "$ring_every" --numbers "$numbers" 2> >(sed -u 's/^/[box] /' >&2); }
    pids+=("$BOXSIM_PID")
    read -r -t 10 pty <&"${BOXSIM[0]}" || { echo "[demo] the box simulator did not start" >&2; exit 1; }
    echo "[demo] box on $pty"
    device_settings="device_offset=3
com_port=$pty"
    ;;
  kt)
    echo "[demo] KT Open API simulator, a call every $ring_every s"
    start_provider ktsim --port 0 --account demo:demo-pass --ring-every "$ring_every" --numbers "$numbers"
    device_settings="device_offset=14
kt_id=demo
kt_pwd=demo-pass
kt_api_address=127.0.0.1:$sim_port"
    ;;
  lg)
    echo "[demo] LG U+ centrex simulator with two lines, a call every $ring_every s"
    start_provider lgsim --port 0 --line 07012345001:pw1:2001 --line 07012345002:pw2:2002 \
      --ring-every "$ring_every" --numbers "$numbers,2003"
    device_settings="device_offset=1
lg_api_address=127.0.0.1:$sim_port
lg_check_internet=0
lg_uplus_use1=1
lg_uplus_no1=070-1234-5001
lg_uplus_pwd1=pw1
lg_uplus_keyno1=2001
lg_uplus_use2=1
lg_uplus_no2=070-1234-5002
lg_uplus_pwd2=pw2
lg_uplus_keyno2=2002"
    ;;
  mcid)
    echo "[demo] multi-line caller-ID unit simulator, a call every $ring_every s"
    start_provider mcidsim --port 0 --ports 4 --ring-every "$ring_every" --numbers "$numbers"
    device_settings="device_offset=11
mcid_address=127.0.0.1:$sim_port"
    ;;
esac

cat > "$prog/system/cti_cs.ini" <<INI
[CTI_INFO]
$common_settings
$device_settings
INI

front=(--headless)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  front=()
  echo "[demo] display found: ringhub shows its window (log, calls and clients are on its pages)"
fi
XDG_RUNTIME_DIR=$demo/run "$build/ringhub/ringhub" "${front[@]}" --program-folder "$prog" \
  > >(sed -u 's/^/[ringhub] /') 2>&1 &
ringhub_pid=$!

for _ in $(seq 1 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
if [ ${#front[@]} -eq 0 ]; then
  # ringhub starts minimised (in the tray where the desktop has one); a second start brings
  # the running one to the front, as on an office PC.
  XDG_RUNTIME_DIR=$demo/run "$build/ringhub/ringhub" --program-folder "$prog" || true
fi
"$build/tools/ringlisten/ringlisten" --port "$port" > >(sed -u 's/^/[client] /') 2>&1 &
pids+=("$!")

# Print each call record as it lands in CTI: only the ones after the start (the rows of earlier
# runs are not new calls).
(
  export ISC_USER=SYSDBA
  newest() {
    printf "SET HEADING OFF;\nSELECT FIRST 5 OID, SUBAL, TELNO, NAME, NAMEMODE FROM CTI ORDER BY OID DESC;\n" |
      isql-fb -q "$url" 2>/dev/null | iconv -f CP949 -t UTF-8 -c | sed '/^\s*$/d' | tac
  }
  seen=$(newest | tail -n 1) || seen=""
  seen=${seen%% *}
  while sleep 2; do
    rows=$(newest) || continue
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
