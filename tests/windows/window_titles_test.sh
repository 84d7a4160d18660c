#!/usr/bin/env bash
# window_titles_test.sh RINGHUB SHEETLOAD UPDATE
#
# Starts each program with its window on a virtual X display of its own and reads the caption
# the window manager would show (_NET_WM_NAME). Qt appends the application display name to
# every caption when one is set ("<ringhub CTI 서버> — ringhub CTI 서버"); the captions must be
# the windows' own alone.
set -uo pipefail
if [ "${1:-}" != --inside ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inside "$@"
fi
shift
ringhub=$1 sheetload=$2 update=$3
tmp=$(mktemp -d)
pids=()
cleanup() {
  # Nothing is left running: the window programs may ask before they end.
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/folder/system" "$tmp/run"
chmod 700 "$tmp/run"
export XDG_RUNTIME_DIR=$tmp/run XDG_CONFIG_HOME=$tmp/config QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY SIVARO_PROGRAM_FOLDER

failures=0
# The captions of the program's top-level windows, one per line.
captions() {
  local name=$1
  for w in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x/ { print $1 }'); do
    xprop -id "$w" WM_CLASS _NET_WM_NAME 2>/dev/null | paste -sd ' ' |
      sed -n "s/^WM_CLASS(STRING) = \"$name\", .*_NET_WM_NAME(UTF8_STRING) = \"\(.*\)\"$/\1/p"
  done
}
check() {
  local name=$1 want=$2; shift 2
  "$@" >"$tmp/$name.log" 2>&1 &
  pids+=("$!")
  local seen=""
  for _ in $(seq 1 120); do
    seen=$(captions "$name")
    grep -qxF "$want" <<<"$seen" && { echo "$name: \"$want\""; return; }
    sleep 0.5
  done
  echo "FAIL: $name: no window captioned \"$want\"; captions: ${seen:-none}" >&2
  cat "$tmp/$name.log" >&2
  failures=$((failures + 1))
}
check ringhub "<ringhub CTI 서버>" "$ringhub" --program-folder "$tmp/folder"
check update "프로그램 자동 업그래이드" "$update" --program-folder "$tmp/folder"
check sheetload "Excel 자료를 현재 프로그램의 자료로 변환합니다." "$sheetload" DEBUGING --program-folder "$tmp/folder"
exit $failures
