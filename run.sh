#!/usr/bin/env bash
# Installs what is missing, builds the programs (not the tests), prepares the local default
# installation and runs Velmisync with the arguments given (./run.sh 2), the scheduler service in
# the foreground until Ctrl-C (./run.sh --service), or the console (./run.sh --console). After a
# Velmisync run it shows the rows per table of the run's target.
set -euo pipefail
source "$(dirname "$0")/scripts/env.sh"

# The console is a windowed program: without a display Qt aborts it, so nothing is prepared.
if [ "${1:-}" = "--console" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  case "${QT_QPA_PLATFORM:-}" in
    "" | xcb* | wayland*)
      echo "Durazova.syn needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
      echo "Run ./run.sh --console in a desktop session, over ssh -X, or under xvfb-run; nothing was changed." >&2
      exit 1
      ;;
  esac
fi

install_packages
# only what this script starts: the three programs (the console starts the other two itself) and
# the helpers below; a Velmisync run may also need the sample B2B service. ./test.sh builds the rest.
PROGRAMS=(Velmisync DurazovaSynSrv Durazova_syn syn-prepare-local syn-local-run)
case "${1:-}" in
  --console | --service) ;;
  *) PROGRAMS+=(syn-sample-b2b) ;;
esac
build_project "${PROGRAMS[@]}"
ensure_server

BIN="$BUILD_DIR/bin"
DATA="$ROOT/data"
SETTINGS="$BIN/settings.xml"
as_root mkdir -p "$DATA"
as_root chown firebird:firebird "$DATA"
as_root chmod 0770 "$DATA"
if ! as_firebird test -w "$DATA"; then
  echo "The Firebird server's user cannot write $DATA: put the checkout where that user can reach it." >&2
  exit 1
fi
# a new settings.xml also gets the sample databases in data/ and the connections to them
"$BIN/syn-prepare-local" "$SETTINGS" "$DATA" "$ROOT"

echo
echo "Program folder:  $BIN"
echo "Settings:        $SETTINGS"
echo "User database:   localhost:$DATA/USERS.GDB"
echo "Day logs:        $BIN/synexe_0_$(date +%Y%m%d).txt (Velmisync), $BIN/synlog$(date +%Y%m%d).txt (service)"
echo

if [ "${1:-}" = "--service" ]; then
  echo "DurazovaSynSrv runs in the foreground; Ctrl-C stops it once the task under way ends, or cuts that task short after 10 s."
  rc=0
  "$BIN/DurazovaSynSrv" || rc=$?
  echo "DurazovaSynSrv ended with exit code $rc; the day log now ends with:"
  tail -n 20 "$BIN/synlog$(date +%Y%m%d).txt" 2>/dev/null || true
  exit "$rc"
fi

if [ "${1:-}" = "--console" ]; then
  # a user database without the suite's user table gets one user; its login and password are
  # shown now and kept in a file of data/ that only its owner (root: data/ is the server's) reads
  as_root "$BIN/syn-local-run" console-user "$SETTINGS" "$DATA/console-login.txt"
  # and the suite's picture store, with pictures of the built-in menu buttons and the login
  "$BIN/syn-local-run" console-images "$SETTINGS" "$ROOT"
  # the first start fills the standard menu ("-u"); later ones keep what the users changed
  menu_args=$("$BIN/syn-local-run" console-menu "$SETTINGS")
  echo "Durazova.syn runs until its window is closed."
  rc=0
  # shellcheck disable=SC2086
  "$BIN/Durazova.syn" $menu_args || rc=$?
  echo "Durazova.syn ended with exit code $rc."
  exit "$rc"
fi

# The databases the run writes, as Velmisync reads its arguments: only the last one counts, or
# the type bits after --typ; 2 is ERP-2-B2B, 4, 5 and 6 B2B-2-B2B, anything else B2B-2-ERP.
run_targets() {
  local last="${!#}" before=""
  [ $# -ge 2 ] && before="${*: -2:1}"
  [ $# -eq 0 ] && last=""
  if [ "$before" = "--typ" ]; then
    local bits=1
    [[ "$last" =~ ^[0-9]+$ ]] && bits=$((10#$last))
    ((bits & 1)) && echo erp
    ((bits & 2)) && echo b2b
    ((bits & 4)) && echo dest
    return 0
  fi
  case "$last" in
    2) echo b2b ;;
    4 | 5 | 6) echo dest ;;
    *) echo erp ;;
  esac
}

WORK="$(mktemp -d)"
SAMPLE_PID=""
finish() {
  if [ -n "$SAMPLE_PID" ]; then
    kill "$SAMPLE_PID" 2>/dev/null || true
    wait "$SAMPLE_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap finish EXIT

# The sample B2B service, for a B2B-2-ERP run that imports into the sample ERP database: the
# tests' fake platform on 127.0.0.1, stopped when the run ends.
start_sample_service() {
  coproc SAMPLE_B2B { exec "$BIN/syn-sample-b2b" "$WORK/b2b-service"; }
  SAMPLE_PID=$SAMPLE_B2B_PID
  local host="" user="" password=""
  if ! read -r -t 30 -u "${SAMPLE_B2B[0]}" host user password || [ -z "$password" ]; then
    echo "The sample B2B service did not start." >&2
    exit 1
  fi
  "$BIN/syn-local-run" point-b2b "$SETTINGS" "$host" "$user" "$password"
  echo "Sample B2B service for this run: http://$host (B2B2ERP_B2B_HOST of settings.xml points at it)"
  echo
}

mapfile -t TARGETS < <(run_targets "$@")
for t in "${TARGETS[@]}"; do
  if [ "$t" = erp ] && "$BIN/syn-local-run" sample-erp "$SETTINGS"; then
    start_sample_service
  fi
  "$BIN/syn-local-run" rows "$SETTINGS" "$t" >"$WORK/before.$t" 2>"$WORK/error.$t" || true
done

rc=0
"$BIN/Velmisync" "$@" || rc=$?
echo "Velmisync ended with exit code $rc; the day log now ends with:"
tail -n 20 "$BIN/synexe_0_$(date +%Y%m%d).txt" 2>/dev/null || true

for t in "${TARGETS[@]}"; do
  echo
  if ! "$BIN/syn-local-run" rows "$SETTINGS" "$t" >"$WORK/after.$t" 2>>"$WORK/error.$t"; then
    echo "The rows of the run's target could not be counted: $(tail -n 1 "$WORK/error.$t")"
    continue
  fi
  # first line: the database; then "TABLE ROWS" lines. Not counted before the run: "?"
  awk 'FILENAME == ARGV[1] { counted = 1; if (FNR > 1) before[$1] = $2; next }
       FNR == 1 { printf "Rows per table in the target %s:\n", $0; printf "  %-28s %8s %8s %8s\n", "table", "before", "after", "change"; next }
       !counted { printf "  %-28s %8s %8d %8s\n", $1, "?", $2, "?"; next }
       { b = ($1 in before) ? before[$1] : 0; d = $2 - b
         printf "  %-28s %8d %8d %8s\n", $1, b, $2, (d > 0 ? "+" d : d) }' \
    "$WORK/before.$t" "$WORK/after.$t"
done
exit "$rc"
