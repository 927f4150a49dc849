#!/usr/bin/env bash
# Installs the dependencies, builds the programs and runs the local print service in the
# foreground (HTTP and WebSocket on localhost:2070, or the port in VY_HTTP_PORT; HTTPS on 2071,
# or VY_HTTPS_PORT, when the data folder holds a certificate archive). Ctrl-C stops it.
# Only what the service needs is built: vy-service, vyprint with its windows module, vyn, and
# the font aliases beside them; no tests, benchmarks or fuzz targets (scripts/build.sh builds
# everything). A second start with nothing changed builds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The compiler cache keys on paths relative to the checkout, so a fresh clone reuses it.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
BUILD_DIR=${BUILD_DIR:-build}
# Configuring again rewrites nothing that the programs depend on, so it costs no rebuild; it
# also puts the font aliases (vy-fonts.conf) beside the programs.
cmake --preset release -B "$BUILD_DIR" > /dev/null
cmake --build "$BUILD_DIR" --target programs --parallel "$(nproc)"
echo "Programs in $BUILD_DIR/bin: vy-service, vyprint (with libvyprint-windows.so), vyn"
exec "$BUILD_DIR/bin/vy-service"
