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
  # the windows automation reads its screenshots from the X server
  libx11-dev
  # the print spooler: libcups, and a private CUPS server with its backends for tests
  libcups2-dev cups-daemon cups-client cups
  # the test page's PDF queue (Generic PDF Printer driver and its filters)
  cups-filters cups-filters-core-drivers
  # the test page: PDF drawing, and the tests read the PDF back
  libcairo2-dev poppler-utils
  # tools the tests and the simulated printers drive
  openssl socat curl time lighttpd lighttpd-mod-openssl xvfb xauth iproute2 procps
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
# lighttpd and cupsd are only started by tests, on loopback and on their own ports or sockets.
if command -v systemctl >/dev/null 2>&1; then
  $SUDO systemctl disable --now lighttpd >/dev/null 2>&1 || true
  $SUDO systemctl disable --now cups.socket cups.path cups.service >/dev/null 2>&1 || true
fi
