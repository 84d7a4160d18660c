#!/usr/bin/env bash
# Fails when an include breaks the layering: app -> ui -> sources/board -> core -> common, one way
# only; no program includes another program; common includes nothing of the programs; no core
# (or telephony source) includes Qt Widgets. common/widgets is the one part of common with Qt
# Widgets: nothing else in common includes it, and of the programs only ui/ and app/ do.
# tools/, tests/ and bench/ may use anything.
#
#   scripts/check-layers.sh [ROOT]     (ROOT: the source tree, default this script's tree)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

files=$(find common ringhub sheetload update -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort || true)
[ -n "$files" ] || { echo "layering: no sources below $root"; exit 1; }

# shellcheck disable=SC2086
awk '
  function rank(layer) {
    if (layer == "core") return 1
    if (layer == "sources" || layer == "board") return 2
    if (layer == "ui") return 3
    if (layer == "app") return 4
    return 0
  }
  function complain(text) { print "layering: " FILENAME ":" FNR ": " text; bad = 1 }
  FNR == 1 {
    n = split(FILENAME, part, "/"); top = part[1]; layer = (n > 2) ? part[2] : ""
  }
  /^#include "/ {
    target = $0; sub(/^#include "/, "", target); sub(/".*/, "", target)
    split(target, t, "/"); ttop = t[1]; tlayer = t[2]
    if (top == "common") {
      if (ttop != "common") complain("common includes " target)
      else if (tlayer == "widgets" && layer != "widgets") complain("common includes the widgets " target)
    } else if (ttop == "common" && tlayer == "widgets") {
      if (layer != "ui" && layer != "app") complain(top "/" layer " includes the widgets " target)
    } else if (ttop == "ringhub" || ttop == "sheetload" || ttop == "update") {
      if (ttop != top) complain(top " includes another program: " target)
      else if (rank(tlayer) > rank(layer)) complain(top "/" layer " includes the higher layer " target)
    }
  }
  /^#include <(QtWidgets\/|Q(Application|Widget|Dialog|MainWindow|MessageBox|Label|PushButton|SystemTrayIcon)>)/ {
    if ((top == "common" && layer != "widgets") || layer == "core" || layer == "sources" ||
        layer == "board")
      complain("widgets below the window layer: " $0)
  }
  END {
    if (!bad) print "layering: every include follows app -> ui -> core -> common"
    exit bad
  }
' $files
