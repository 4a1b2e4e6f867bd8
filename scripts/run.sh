#!/usr/bin/env bash
# Installs what is missing, builds the deliverables and the test server in Release and starts
# the client on a connection profile "Demo".
#
#   scripts/run.sh                     a new demo office: vaulder-test-server --client-records
#                                      (three users, user01 its officer, a configured policy)
#                                      on a free 127.0.0.1 port, its users printed; the office
#                                      ends with this script
#   scripts/run.sh --server HOST:PORT  the profile names that server instead
#
# The profile's data folder is build/demo-data, emptied at every start of a demo office (the
# office has new keys every time). The client itself reads no command line.
#
# RUN_BUILD_DIR names another Release build folder (default build/release; a benchmark build
# such as build/rel serves too, as it builds the test server), RUN_JOBS the build's parallel
# jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 [--server HOST:PORT]" >&2
  exit 2
}
server=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --server)
      [[ $# -ge 2 ]] || usage
      server="$2"
      shift 2
      ;;
    --server=*)
      server="${1#--server=}"
      shift
      ;;
    *) usage ;;
  esac
done
if [[ -n "$server" ]]; then
  host="${server%:*}"
  port="${server##*:}"
  [[ -n "$host" && "$host" != "$server" && "$port" =~ ^[0-9]+$ ]] || usage
fi

scripts/install-deps.sh
build="${RUN_BUILD_DIR:-build/release}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVAULDER_BUILD_TEST_SERVER=ON
cmake --build "$build" -j"${RUN_JOBS:-$(nproc)}"

data="$PWD/build/demo-data"
office="Orrinvale Office"
if [[ -z "$server" ]]; then
  rm -rf "$data"
  mkdir -p "$data"
  users="$(mktemp)"
  "$build"/testing/server/vaulder-test-server --client-records >"$users" \
    2>"$PWD/build/demo-server.log" &
  server_pid=$!
  trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; rm -f "$users"' EXIT
  # The port line and the three users, within ten seconds.
  for _ in $(seq 1 100); do
    [[ "$(wc -l <"$users")" -ge 4 ]] && break
    kill -0 "$server_pid" 2>/dev/null || {
      echo "vaulder-test-server ended; see build/demo-server.log" >&2
      exit 1
    }
    sleep 0.1
  done
  host="127.0.0.1"
  port="$(sed -n 's/^port //p' "$users")"
  [[ -n "$port" ]] || {
    echo "vaulder-test-server named no port; see build/demo-server.log" >&2
    exit 1
  }
  echo "Demo office \"$office\" on $host:$port. Its users (name, then passphrase):"
  tail -n +2 "$users" | sed 's/^/  /'
else
  mkdir -p "$data"
fi
"$build"/app/vaulder-demo-profile "$host" "$port" "$office" user01 "$data"
"$build"/app/Vaulder
