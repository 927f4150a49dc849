#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the local print service in the foreground
# (HTTP and WebSocket on localhost:2070, or the port in VY_HTTP_PORT; HTTPS on 2071, or
# VY_HTTPS_PORT, when the data folder holds a certificate archive). Ctrl-C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
echo "Programs in $BUILD_DIR/bin: vy-service, vyprint, vyn"
"$BUILD_DIR/bin/vyprint" --help || true
exec "$BUILD_DIR/bin/vy-service"
