#!/usr/bin/env bash
# install-deps.sh [run|test]
#
# Installs the Debian packages the build needs and, with "run", what running the programs, the
# demo and the development tools needs; with "test" (the default) also what the tests, the
# benchmarks, the pictures and the package's checks need. Works as root or through sudo; never
# asks a question.
set -euo pipefail

set_name=${1:-test}
case "$set_name" in
  run | test) ;;
  -h | --help) sed -n '2,7p' "$0"; exit 0 ;;
  *) echo "install-deps.sh: unknown set $set_name (run or test)" >&2; exit 2 ;;
esac

run_packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-serialport-dev libqt6serialport6 qt6-qpa-plugins
  # ringhub's call board: Qt's HTTP server and WebSockets
  qt6-httpserver-dev qt6-websockets-dev
  # the demo's private server and its isql-fb; the client library
  firebird3.0-server firebird3.0-utils firebird-dev libfbclient2
  # sheetload: workbooks (orcus needs Boost's headers)
  liborcus-dev libboost-dev libfreexl-dev
  # update: FTP, zip, signatures
  libcurl4-openssl-dev libzip-dev libsodium-dev libssl-dev
  # windows: a Korean font, Qt's Korean texts (dialog buttons); the display check before a
  # window program starts Qt
  fonts-nanum qt6-translations-l10n libxcb1-dev
)
test_packages=(
  libgtest-dev libgmock-dev
  # the check that every source keeps the house format
  clang-format
  # the call board's test drives the page in headless Chromium
  chromium chromium-driver python3-selenium
  # writers/converters the tests and benchmarks make real workbooks with
  python3-openpyxl python3-xlsxwriter python3-xlwt python3-odf xlsx2csv gnumeric
  # a loopback FTP server for the tests; stock tools to compare with
  python3-pyftpdlib python3-openssl curl zip unzip
  # a virtual display for pictures
  xvfb xauth x11-utils
  # the office PC's package: cpack's dependency computation (dpkg-shlibdeps, file), the checks
  # of its menu entries and of its system unit
  dpkg-dev file desktop-file-utils systemd
  # a client PC in a network namespace whose link drops every packet for a while
  iproute2 nftables
)
packages=("${run_packages[@]}")
if [ "$set_name" = test ]; then packages+=("${test_packages[@]}"); fi

SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

export DEBIAN_FRONTEND=noninteractive
# firebird3.0-server asks for a SYSDBA password through debconf; we manage our own server
# instances, so let it pick its random one instead of stopping at a prompt.
echo "firebird3.0-server shared/firebird/enabled boolean false" | $SUDO debconf-set-selections 2>/dev/null || true
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
