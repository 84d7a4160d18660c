#!/usr/bin/env bash
# Renders every program's windows to PNG files in DIR under a virtual display (Xvfb), each
# with realistic content, through the development tool tools/screenshots (the programs an
# office installs hold no picture mode). The pictures are named after the program and the
# window.
#
#   scripts/screenshots.sh DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
dir=${1:?usage: scripts/screenshots.sh DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target screenshots

status=0
for program in ringhub sheetload update; do
  echo "[screenshots] $program"
  # A display of its own for each program; no window manager, so no frames or decorations.
  env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tools/screenshots/screenshots" "$program" "$dir" || status=1
done
exit $status
