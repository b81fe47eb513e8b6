#!/usr/bin/env bash
# Installs what is missing, builds, prepares the local default installation and runs Velmisync
# with the arguments given (./run.sh 2), or the scheduler service in the foreground until Ctrl-C
# (./run.sh --service).
set -euo pipefail
source "$(dirname "$0")/scripts/env.sh"

install_packages
build_project
ensure_server

BIN="$BUILD_DIR/bin"
DATA="$ROOT/data"
as_root mkdir -p "$DATA"
as_root chown firebird:firebird "$DATA"
as_root chmod 0770 "$DATA"
if ! as_firebird test -w "$DATA"; then
  echo "The Firebird server's user cannot write $DATA: put the checkout where that user can reach it." >&2
  exit 1
fi
"$BIN/syn-prepare-local" "$BIN/settings.xml" "$DATA"

echo
echo "Program folder:  $BIN"
echo "Settings:        $BIN/settings.xml"
echo "User database:   localhost:$DATA/USERS.GDB"
echo "Day logs:        $BIN/synexe_0_$(date +%Y%m%d).txt (Velmisync), $BIN/synlog$(date +%Y%m%d).txt (service)"
echo

if [ "${1:-}" = "--service" ]; then
  echo "DurazovaSynSrv runs in the foreground; Ctrl-C stops it between two tasks."
  rc=0
  "$BIN/DurazovaSynSrv" || rc=$?
  echo "DurazovaSynSrv ended with exit code $rc; the day log now ends with:"
  tail -n 20 "$BIN/synlog$(date +%Y%m%d).txt" 2>/dev/null || true
  exit "$rc"
fi

rc=0
"$BIN/Velmisync" "$@" || rc=$?
echo "Velmisync ended with exit code $rc; the day log now ends with:"
tail -n 20 "$BIN/synexe_0_$(date +%Y%m%d).txt" 2>/dev/null || true
exit "$rc"
