#!/usr/bin/env bash
# package_test.sh BUILD_DIR
#
# Builds the .deb from BUILD_DIR's install rules (one cpack run, into a temporary folder) and
# checks what an office PC would get. Every check prints what it saw when it fails; the exit
# code is the number of failed checks.
set -uo pipefail
build=$(cd "${1:?usage: package_test.sh BUILD_DIR}" && pwd)
tmp=$(mktemp -d)
chmod 755 "$tmp"  # the service's user reaches its runtime folder below it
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
/usr/lib/systemd/system/sivaro-ringhub.service
/usr/lib/systemd/user/ringhub.service
/usr/share/applications/sivaro-ringhub.desktop
/usr/share/applications/sivaro-sheetload.desktop
/usr/share/applications/sivaro-update.desktop
/usr/share/icons/hicolor/scalable/apps/sivaro-ringhub.svg
/usr/share/icons/hicolor/scalable/apps/sivaro-sheetload.svg
/usr/share/icons/hicolor/scalable/apps/sivaro-update.svg
/usr/share/sivaro/defaults/system/address.ini
/usr/share/sivaro/defaults/system/version.ini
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
# The importer from the menu starts as the suite's main program starts it, not in test mode.
grep -qx 'Exec=sheetload RECALL' "$tmp/root/usr/share/applications/sivaro-sheetload.desktop" ||
  fail "the importer's entry: $(grep Exec= "$tmp/root/usr/share/applications/sivaro-sheetload.desktop")"

# The user service: ringhub headless, restarted when it fails, started with the session.
unit=$tmp/root/usr/lib/systemd/user/ringhub.service
grep -qx 'ExecStart=/usr/bin/ringhub --headless' "$unit" || fail "ExecStart: $(grep ExecStart "$unit")"
grep -qx 'Restart=on-failure' "$unit" || fail "no Restart=on-failure"
grep -qx 'WantedBy=default.target' "$unit" || fail "no WantedBy=default.target"
# The system service: headless as the system user sivaro in its own folder, sandboxed, from
# boot. systemd-analyze needs the program where the unit names it: a copy pointing at the
# unpacked one is checked.
sysunit=$tmp/root/usr/lib/systemd/system/sivaro-ringhub.service
for line in 'ExecStart=/usr/bin/ringhub --headless --program-folder /var/lib/sivaro' 'User=sivaro' \
            'SupplementaryGroups=dialout' 'Restart=on-failure' 'NoNewPrivileges=yes' 'ProtectSystem=strict' \
            'ProtectHome=yes' 'PrivateTmp=yes' 'StateDirectory=sivaro' 'StateDirectoryMode=0700' \
            'ReadWritePaths=/var/lib/sivaro' 'WantedBy=multi-user.target'; do
  grep -qxF "$line" "$sysunit" || fail "sivaro-ringhub.service lacks $line"
done
mkdir -p "$tmp/verify"
sed "s|^ExecStart=/usr/bin/ringhub|ExecStart=$tmp/root/usr/lib/sivaro/ringhub|" "$sysunit" >"$tmp/verify/sivaro-ringhub.service"
if command -v systemd-analyze >/dev/null; then
  out=$(cd "$tmp/verify" && systemd-analyze verify ./sivaro-ringhub.service 2>&1) ||
    fail "systemd-analyze verify sivaro-ringhub.service: $out"
  [ -z "$out" ] || fail "systemd-analyze verify sivaro-ringhub.service warns: $out"
else
  fail "systemd-analyze is missing (package systemd)"
fi
for script in postinst prerm postrm; do
  [ -x "$tmp/control/$script" ] 2>/dev/null || dpkg-deb -e "$deb" "$tmp/control"
  [ -x "$tmp/control/$script" ] || fail "the package has no executable $script"
done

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

# Installed for real with apt (as root, on a machine without the package, its user or its
# folder): the user and the folder are made, the system unit's command runs as that user and
# ends cleanly on SIGTERM; remove keeps the user and the folder, purge removes both.
installed_here=0
cleanup_install() {
  if [ $installed_here -eq 1 ]; then
    apt-get -y -qq -o DPkg::Lock::Timeout=300 purge ringhub-suite >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap cleanup_install EXIT
apt_get() { apt-get -y -qq -o DPkg::Lock::Timeout=300 --no-install-recommends "$@" >"$tmp/apt.log" 2>&1; }
if [ "$(id -u)" -ne 0 ]; then
  echo "package: install, remove and purge not tried: they need root" >&2
elif dpkg-query -W -f='${Status}' ringhub-suite 2>/dev/null | grep -q 'installed\|config-files' ||
     getent passwd sivaro >/dev/null || getent group sivaro >/dev/null || [ -e /var/lib/sivaro ]; then
  echo "package: install, remove and purge not tried: ringhub-suite, the user sivaro or /var/lib/sivaro" \
       "is already on this machine" >&2
elif ! apt_get install "$deb"; then
  fail "apt-get install: $(cat "$tmp/apt.log")"
else
  installed_here=1
  IFS=: read -r _ _ uid _ _ home shell < <(getent passwd sivaro) || true
  [ -n "${uid:-}" ] && [ "$uid" -lt 1000 ] || fail "sivaro is no system user: $(getent passwd sivaro)"
  [ "${home:-}" = /var/lib/sivaro ] && [ "${shell:-}" = /usr/sbin/nologin ] || fail "sivaro: $(getent passwd sivaro)"
  id -nG sivaro | tr ' ' '\n' | grep -qx dialout || fail "sivaro is not in dialout: $(id -nG sivaro)"
  [ "$(stat -c '%U:%G %a' /var/lib/sivaro 2>&1)" = "sivaro:sivaro 700" ] ||
    fail "/var/lib/sivaro: $(stat -c '%U:%G %a' /var/lib/sivaro 2>&1)"
  for file in system/address.ini system/version.ini; do
    [ "$(stat -c '%U %a' "/var/lib/sivaro/$file" 2>&1)" = "sivaro 600" ] ||
      fail "/var/lib/sivaro/$file: $(stat -c '%U %a' "/var/lib/sivaro/$file" 2>&1)"
  done
  out=$(systemd-analyze verify /usr/lib/systemd/system/sivaro-ringhub.service 2>&1) ||
    fail "systemd-analyze verify of the installed unit: $out"

  # The unit's own command line, as its user with its groups, the runtime folder systemd
  # would give it made here.
  command=$(sed -n 's/^ExecStart=//p' /usr/lib/systemd/system/sivaro-ringhub.service)
  install -d -o sivaro -g sivaro -m 0700 "$tmp/run"
  # shellcheck disable=SC2086 # the unit's words, split as systemd splits them (no quoting used)
  env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$tmp/run" \
    setpriv --reuid=sivaro --regid=sivaro --init-groups -- $command >"$tmp/service.out" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do
    grep -q '상담자별 내선 정보 리스트' "$tmp/service.out" && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  if grep -q '상담자별 내선 정보 리스트' "$tmp/service.out"; then
    kill -TERM $pid
    wait $pid
    rc=$?
    [ $rc -eq 0 ] || fail "the service's ringhub ended with $rc on SIGTERM: $(cat "$tmp/service.out")"
    others=$(find /var/lib/sivaro ! -user sivaro)
    [ -z "$others" ] || fail "files in /var/lib/sivaro not the service user's: $others"
  else
    kill -KILL $pid 2>/dev/null
    fail "the unit's command did not start as sivaro: $(cat "$tmp/service.out")"
  fi

  if ! apt_get remove ringhub-suite; then
    fail "apt-get remove: $(cat "$tmp/apt.log")"
  else
    [ ! -e /usr/bin/ringhub ] || fail "remove left /usr/bin/ringhub"
    getent passwd sivaro >/dev/null || fail "remove took the user sivaro"
    [ -f /var/lib/sivaro/system/address.ini ] || fail "remove took /var/lib/sivaro"
  fi
  if ! apt_get purge ringhub-suite; then
    fail "apt-get purge: $(cat "$tmp/apt.log")"
  else
    installed_here=0
    ! getent passwd sivaro >/dev/null || fail "purge left the user sivaro"
    ! getent group sivaro >/dev/null || fail "purge left the group sivaro"
    [ ! -e /var/lib/sivaro ] || fail "purge left /var/lib/sivaro"
  fi
fi

[ $failures -eq 0 ] && echo "package: $(basename "$deb") ok"
exit $failures
