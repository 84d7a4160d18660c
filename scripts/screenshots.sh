#!/usr/bin/env bash
# Renders every program's windows to PNG files in DIR under a virtual display (Xvfb), each
# with realistic content. Every program below has a picture mode ("--screenshots DIR"); each one
# that is built takes part, and the pictures are named after the program and the window.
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
# Programs with windows, as "target:path below the build folder".
programs=(ringhub:ringhub/ringhub sheetload:sheetload/sheetload update:update/update)
targets=()
for entry in "${programs[@]}"; do
  target=${entry%%:*}
  if cmake --build "$build" --target help | grep -q "^$target:"; then targets+=("$target"); fi
done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

status=0
for entry in "${programs[@]}"; do
  binary=$build/${entry#*:}
  [ -x "$binary" ] || continue
  echo "[screenshots] $(basename "$binary")"
  # A display of its own for each program; no window manager, so no frames or decorations.
  env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$binary" --screenshots "$dir" || status=1
done
exit $status
