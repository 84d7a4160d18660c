#!/usr/bin/env bash
# package_test.sh BUILD_DIR
#
# Builds the .deb from BUILD_DIR's install rules (one cpack run, into a temporary folder) and
# checks what an office PC would get. Every check prints what it saw when it fails; the exit
# code is the number of failed checks.
set -uo pipefail
build=$(cd "${1:?usage: package_test.sh BUILD_DIR}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  echo "FAIL: cpack -G DEB" >&2
  exit 1
fi
mapfile -t debs < <(find "$tmp/out" -maxdepth 1 -name '*.deb')
if [ ${#debs[@]} -ne 1 ]; then
  fail "expected one .deb, found ${#debs[@]}: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}

# Contents: exactly the programs, their links, entries, icons, the unit and the defaults.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' | grep -v '/$' | sort >"$tmp/contents"
cat >"$tmp/expected" <<LIST
/usr/bin/ringhub
/usr/bin/sheetload
/usr/bin/sivaro-update
/usr/lib/sivaro/ringhub
/usr/lib/sivaro/sheetload
/usr/lib/sivaro/update
/usr/lib/systemd/user/ringhub.service
/usr/share/applications/sivaro-ringhub.desktop
/usr/share/applications/sivaro-sheetload.desktop
/usr/share/applications/sivaro-update.desktop
/usr/share/icons/hicolor/scalable/apps/sivaro-ringhub.svg
/usr/share/icons/hicolor/scalable/apps/sivaro-sheetload.svg
/usr/share/icons/hicolor/scalable/apps/sivaro-update.svg
/usr/share/sivaro/defaults/system/address.ini
LIST
sort -o "$tmp/expected" "$tmp/expected"
if ! diff -u "$tmp/expected" "$tmp/contents" >"$tmp/contents.diff"; then
  fail "package contents differ from the office PC's layout:"; cat "$tmp/contents.diff" >&2
fi
for link in ringhub sheetload sivaro-update; do
  line=$(dpkg-deb -c "$deb" | grep " \./usr/bin/$link ")
  case "$line" in
    *" -> ../lib/sivaro/"*) ;;
    *) fail "/usr/bin/$link is not a link into /usr/lib/sivaro: $line" ;;
  esac
done

# Depends: computed from the binaries, with the Firebird client and Qt 6 among them.
depends=$(dpkg-deb -f "$deb" Depends)
for want in libfbclient2 libqt6core6 libqt6widgets6 libqt6network6 libqt6serialport6 libc6 \
            libqt6httpserver6 libqt6websockets6 libsodium23 \
            qt6-translations-l10n qt6-qpa-plugins; do
  grep -Eq "(^|, )$want( |,|$)" <<<"$depends" || fail "Depends lacks $want: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = ringhub-suite ] || fail "package name: $(dpkg-deb -f "$deb" Package)"

dpkg-deb -x "$deb" "$tmp/root"
# Application entries: valid, Korean names, each starting a program the package holds.
for program in ringhub sheetload update; do
  entry=$tmp/root/usr/share/applications/sivaro-$program.desktop
  out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate sivaro-$program.desktop: $out"
  [ -z "$out" ] || fail "desktop-file-validate sivaro-$program.desktop warns: $out"
  grep -q '^Name\[ko\]=' "$entry" || fail "sivaro-$program.desktop has no Name[ko]"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -f "$tmp/root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "sivaro-$program.desktop: no icon $icon"
  command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -e "$tmp/root/usr/bin/$command" ] || fail "sivaro-$program.desktop runs $command, which the package lacks"
done
grep -qx 'Name\[ko\]=ringhub CTI 서버' "$tmp/root/usr/share/applications/sivaro-ringhub.desktop" ||
  fail "ringhub's Korean name"

# The user service: ringhub headless, restarted when it fails, started with the session.
unit=$tmp/root/usr/lib/systemd/user/ringhub.service
grep -qx 'ExecStart=/usr/bin/ringhub --headless' "$unit" || fail "ExecStart: $(grep ExecStart "$unit")"
grep -qx 'Restart=on-failure' "$unit" || fail "no Restart=on-failure"
grep -qx 'WantedBy=default.target' "$unit" || fail "no WantedBy=default.target"
# The programs start from the package: the help needs no display and no program folder.
"$tmp/root/usr/lib/sivaro/ringhub" --help >/dev/null 2>&1 || fail "the packaged ringhub does not run"

# cmake --install puts the same files under any prefix.
if cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1; then
  (cd "$tmp/prefix" && find . ! -type d | sed 's|^\.|/usr|' | sort) >"$tmp/installed"
  diff -u "$tmp/expected" "$tmp/installed" >"$tmp/install.diff" ||
    { fail "cmake --install layout differs from the package:"; cat "$tmp/install.diff" >&2; }
  grep -qx "ExecStart=$tmp/prefix/bin/ringhub --headless" "$tmp/prefix/lib/systemd/user/ringhub.service" ||
    fail "installed unit: $(grep ExecStart "$tmp/prefix/lib/systemd/user/ringhub.service")"
else
  cat "$tmp/install.log" >&2
  fail "cmake --install"
fi

[ $failures -eq 0 ] && echo "package: $(basename "$deb") ok"
exit $failures
