# Shared by run.sh and test.sh: install what is missing, build, make sure the local server answers.
# Sourced, not run.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
# The administrator login the programs use unless settings.xml says otherwise.
FB_ADMIN_USER="${FB_ADMIN_USER:-SYSDBA}"
FB_ADMIN_PASSWORD="${FB_ADMIN_PASSWORD:-quillbank}"
FB_SECURITY_DB=/var/lib/firebird/3.0/system/security3.fdb

PACKAGES=(
  cmake g++ make
  qt6-base-dev
  qt6-translations-l10n
  libgtest-dev libgmock-dev
  firebird-dev libfbclient2
  firebird3.0-server-core firebird3.0-server firebird3.0-utils
  libcurl4-openssl-dev
)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

as_firebird() {
  if [ "$(id -u)" = 0 ]; then runuser -u firebird -- "$@"; else sudo -u firebird "$@"; fi
}

install_packages() {
  local missing=()
  local p
  for p in "${PACKAGES[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "== installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
  fi
}

# Builds the targets given (run.sh: the programs it starts), or everything, tests and benchmarks
# included, without any (test.sh). SYN_CMAKE_ARGS: further cache options (CI's -DSYN_WERROR=ON,
# -DSYN_SANITIZE=ON); given, they are applied to an existing build folder too.
build_project() {
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] || [ -n "${SYN_CMAKE_ARGS:-}" ]; then
    # shellcheck disable=SC2086
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${SYN_CMAKE_ARGS:-}
  fi
  if [ $# -gt 0 ]; then
    cmake --build "$BUILD_DIR" -j "$(nproc)" --target "$@"
  else
    cmake --build "$BUILD_DIR" -j "$(nproc)"
  fi
}

server_answers() {
  timeout 2 bash -c 'exec 3<>/dev/tcp/127.0.0.1/3050' 2>/dev/null
}

ensure_server() {
  if server_answers; then
    return 0
  fi
  echo "== starting the Firebird server on 127.0.0.1:3050"
  as_root mkdir -p /run/firebird3.0 /tmp/firebird
  as_root chown firebird:firebird /run/firebird3.0 /tmp/firebird
  as_root chmod 0770 /run/firebird3.0 /tmp/firebird
  # the package leaves a random administrator password: set the one of the settings
  printf "CREATE OR ALTER USER %s PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" \
    "$FB_ADMIN_USER" "$FB_ADMIN_PASSWORD" | as_firebird isql-fb -q -user "$FB_ADMIN_USER" "$FB_SECURITY_DB" >/dev/null
  as_firebird /usr/sbin/fbguard -daemon -forever
  local i
  for i in $(seq 1 60); do
    server_answers && return 0
    sleep 0.5
  done
  echo "The Firebird server did not start; see /var/log/firebird/" >&2
  return 1
}
