#!/usr/bin/env bash
# Installs every Debian package that building and testing Tessfold needs.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang clang-format python3
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries behind the platform layers
  libxml2-dev libcurl4-openssl-dev libusb-1.0-0-dev libssl-dev uuid-dev
  gsoap libgsoap-dev
  libwxgtk3.2-dev
  # the windows automation reads its screenshots from the X server and
  # clicks with XTest input
  libx11-dev libxtst-dev
  # the print spooler: libcups, and a private CUPS server with its backends for tests
  libcups2-dev cups-daemon cups-client cups
  # the test page's PDF queue (Generic PDF Printer driver and its filters)
  cups-filters cups-filters-core-drivers
  # the test page: PDF drawing, and the tests read the PDF back
  libcairo2-dev poppler-utils
  # tools the tests and the simulated printers drive
  openssl socat curl time lighttpd lighttpd-mod-openssl xvfb xauth iproute2 procps
)

# Packages only: no service of the machine is started, stopped or disabled here.
# The tests' own servers (cupsd, lighttpd, the simulated printers) use private
# sockets and loopback addresses of their own.
fail() { echo "bootstrap.sh: $*" >&2; exit 1; }
command -v dpkg-query >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1 ||
  fail "this set-up needs Debian's dpkg and apt-get (Debian 12)"

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Installing needs root: as root directly, otherwise through sudo.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 ||
    fail "missing packages (${missing[*]}) need root to install, and sudo is not installed: run this as root"
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update || fail "apt-get update failed (see above)"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" ||
  fail "apt-get could not install: ${missing[*]}"
