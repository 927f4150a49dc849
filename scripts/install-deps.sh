#!/usr/bin/env bash
# Installs every Debian package that the build, the programs and the tests need.
# Safe to run again: it does nothing when everything is already there.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config git clang-format
  # fuzz targets (libFuzzer comes with clang)
  clang
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3 curl file time util-linux
  # platform layers
  libpugixml-dev libcairo2-dev libfreetype-dev libfontconfig-dev libharfbuzz-dev libfribidi-dev
  libgdk-pixbuf-2.0-dev libcurl4-openssl-dev
  # printing
  libcups2-dev cups cups-client cups-bsd
  # real printer drivers whose PPDs the integration tests make queues from
  printer-driver-gutenprint printer-driver-hpcups hplip-data printer-driver-brlaser
  openprinting-ppds cups-filters
  # viewer; its windows are also tested on a virtual X server, clicked and photographed
  qt6-base-dev xvfb xauth xdotool x11-apps
  # service
  libboost1.81-dev libboost-system1.81-dev libssl-dev zlib1g-dev nlohmann-json3-dev libzip-dev
  # fonts the documents name (mapped by our fontconfig file)
  fonts-ipafont fonts-ipafont-gothic fonts-ipafont-mincho fonts-liberation fonts-liberation2
  # fonts for the characters those lack (Arabic, Hebrew, the scripts of India and South-East Asia)
  fonts-noto-core
  # oracles used by the tests
  librsvg2-bin poppler-utils libzxing-dev zbar-tools python3-segno qrencode zint
  # access control lists kept by a replaced file
  acl
  # peers linked into the barcode benchmark (measured in process beside our encoders)
  libqrencode-dev libzint-dev
  python3-websockets python3-fonttools
  # certificate archives and the HTTPS port: archivers, TLS server and client
  p7zip-full zip openssl
  # a real browser for the end-to-end test of the page's road
  chromium chromium-driver python3-selenium
  # the SVG 1.1 conformance files with their reference images (gradient tests)
  librsvg2-tests
)

# One query for all of them: a start of the service with everything installed stays quick.
declare -A installed=()
while read -r name want error state; do
  [ "$want $error $state" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
