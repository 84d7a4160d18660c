#!/usr/bin/env bash
# Fails when an include breaks the layering: app -> ui -> sources -> core -> common, one way
# only; no program includes another program; common includes nothing of the programs; no core
# (or telephony source) includes Qt Widgets. tools/, tests/ and bench/ may use anything.
#
#   scripts/check-layers.sh [ROOT]     (ROOT: the source tree, default this script's tree)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

rank() {
  case $1 in
    core) echo 1 ;; sources) echo 2 ;; ui) echo 3 ;; app) echo 4 ;; *) echo 0 ;;
  esac
}

programs="ringhub sheetload update"
status=0
complain() { echo "layering: $1"; status=1; }

while IFS= read -r file; do
  top=${file%%/*}
  rest=${file#*/}
  layer=${rest%%/*}
  [ "$layer" = "$rest" ] && layer=""
  own=$(rank "$layer")
  while IFS= read -r line; do
    lineno=${line%%:*}
    target=$(sed -E 's/^[0-9]+:#include "([^"]+)".*/\1/' <<<"$line")
    ttop=${target%%/*}
    trest=${target#*/}
    tlayer=${trest%%/*}
    [ "$tlayer" = "$trest" ] && tlayer=""
    if [ "$top" = common ]; then
      [ "$ttop" = common ] || complain "$file:$lineno: common includes $target"
      continue
    fi
    [ "$ttop" = common ] && continue
    if [[ " $programs " == *" $ttop "* ]]; then
      if [ "$ttop" != "$top" ]; then
        complain "$file:$lineno: $top includes another program: $target"
      elif [ "$(rank "$tlayer")" -gt "$own" ]; then
        complain "$file:$lineno: $top/$layer includes the higher layer $target"
      fi
    fi
  done < <(grep -nE '^#include "' "$file" || true)
  if [ "$layer" = core ] || [ "$layer" = sources ] || [ "$top" = common ]; then
    while IFS= read -r line; do
      complain "$file:${line%%:*}: widgets below the window layer: ${line#*:}"
    done < <(grep -nE '^#include <(QtWidgets/|Q(Application|Widget|Dialog|MainWindow|MessageBox|Label|PushButton|SystemTrayIcon)>)' "$file" || true)
  fi
done < <(find common $programs -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)

[ $status -eq 0 ] && echo "layering: every include follows app -> ui -> core -> common"
exit $status
