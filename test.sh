#!/usr/bin/env bash
# Installs what is missing, builds, starts the Firebird server the tests need, runs every test.
set -euo pipefail
source "$(dirname "$0")/scripts/env.sh"

timed() {
  local start=$SECONDS
  "$@"
  echo "== $1: $((SECONDS - start)) s"
}

timed install_packages
timed build_project
timed ensure_server
timed ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
