#!/usr/bin/env bash
# Installs every Debian package the build, the programs, the tools and the tests need.
# Works as root or through sudo; never asks a question.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-serialport-dev libqt6serialport6 qt6-qpa-plugins
  # ringhub's call board: Qt's HTTP server and WebSockets; its test drives headless Chromium
  qt6-httpserver-dev qt6-websockets-dev chromium chromium-driver python3-selenium
  firebird3.0-server firebird3.0-utils firebird-dev libfbclient2
  ccache
  # sheetload: workbooks (orcus needs Boost's headers), and writers/converters the tests and
  # benchmarks make real files with
  liborcus-dev libboost-dev libfreexl-dev
  python3-openpyxl python3-xlsxwriter python3-xlwt python3-odf xlsx2csv gnumeric
  # update: FTP, zip, signatures; a loopback FTP server for the tests; stock tools to compare with
  libcurl4-openssl-dev libzip-dev libsodium-dev libssl-dev
  python3-pyftpdlib python3-openssl curl zip unzip
  # windows: a virtual display for pictures, a Korean font, Qt's Korean texts (dialog buttons)
  xvfb xauth x11-utils fonts-nanum qt6-translations-l10n
  # the office PC's package: cpack's dependency computation (dpkg-shlibdeps, file) and the
  # checks of its menu entries
  dpkg-dev file desktop-file-utils
  # the display check before a window program starts Qt
  libxcb1-dev
)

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
