#!/usr/bin/env bash
# Installs what is missing, builds, starts the Firebird server the tests need, runs every test.
set -euo pipefail
source "$(dirname "$0")/scripts/env.sh"

install_packages
build_project
ensure_server
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
