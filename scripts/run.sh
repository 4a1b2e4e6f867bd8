#!/usr/bin/env bash
# Installs what is missing, builds the client, the archive program and the test server in
# Release and starts the client on a connection profile "Demo".
#
#   scripts/run.sh                     a new demo office: vaulder-test-server --demo (user01,
#                                      its officer, user02 and user03, who trust each other's
#                                      keys, a configured policy with chat on, documents and
#                                      messages) on a free 127.0.0.1 port; its users are
#                                      printed; the office ends with this script
#   scripts/run.sh --second USER       another member's client against the office a first
#                                      run started and still serves, with settings and a data
#                                      folder of its own (build/demo/USER)
#   scripts/run.sh --server HOST:PORT  the profile names that server instead (user01)
#
# What a run leaves in build/demo/ (emptied at every start of a demo office, which has new
# keys and passphrases every time): office.txt (the port, then each user and passphrase, while
# the office runs), server.log (the test server's log), and per member USER/ (the profile's
# data folder: the local database, the work folders and the client's log vaulder_log.txt). A
# first run's client keeps its settings where the client always does
# (~/.config/Orrinvale/Vaulder.conf); a second member's in build/demo/USER/config.
#
# RUN_BUILD_DIR names another Release build folder (default build/release; a benchmark build
# such as build/rel serves too, as it builds the test server), RUN_JOBS the build's parallel
# jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 [--second USER | --server HOST:PORT]" >&2
  exit 2
}
server=""
second=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --server | --second)
      [[ $# -ge 2 ]] || usage
      [[ "$1" == --server ]] && server="$2" || second="$2"
      shift 2
      ;;
    --server=*)
      server="${1#--server=}"
      shift
      ;;
    --second=*)
      second="${1#--second=}"
      shift
      ;;
    *) usage ;;
  esac
done
[[ -z "$server" || -z "$second" ]] || usage
if [[ -n "$server" ]]; then
  host="${server%:*}"
  port="${server##*:}"
  [[ -n "$host" && "$host" != "$server" && "$port" =~ ^[0-9]+$ ]] || usage
fi
[[ -z "$second" || "$second" =~ ^user[0-9]+$ ]] || usage

build="${RUN_BUILD_DIR:-build/release}"
demo="$PWD/build/demo"
office_file="$demo/office.txt"
office="Orrinvale Office"

# The printed passphrase of `$1` in the running office's file.
passphrase_of() { sed -n "s/^$1 //p" "$office_file"; }

if [[ -n "$second" ]]; then
  # The office of the first run: its file names the server's process, port and users.
  if [[ ! -f "$office_file" ]] || ! kill -0 "$(sed -n 's/^pid //p' "$office_file")" 2>/dev/null; then
    echo "No demo office is running: start one with scripts/run.sh first." >&2
    exit 1
  fi
  [[ -n "$(passphrase_of "$second")" ]] || {
    echo "The demo office has no user $second; its users are listed in $office_file." >&2
    exit 1
  }
  [[ -x "$build/app/Vaulder" ]] || {
    echo "No client in $build: the first run builds it." >&2
    exit 1
  }
  # Its own settings, remembered passwords and data folder, so that both clients run at once.
  member="$demo/$second"
  mkdir -p "$member/config" "$member/share" "$member/data"
  export XDG_CONFIG_HOME="$member/config" XDG_DATA_HOME="$member/share"
  port="$(sed -n 's/^port //p' "$office_file")"
  echo "$second's client on the demo office \"$office\" at 127.0.0.1:$port;" \
    "its passphrase: $(passphrase_of "$second")"
  "$build"/app/vaulder-demo-profile 127.0.0.1 "$port" "$office" "$second" "$member/data"
  exec "$build"/app/Vaulder
fi

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVAULDER_BUILD_TEST_SERVER=ON
# The client (with the engine library and the archive program it carries), the test server and
# the profile writer; the screenshot galleries stay with scripts/screenshots.sh.
cmake --build "$build" -j"${RUN_JOBS:-$(nproc)}" \
  --target Vaulder VaulderArchive vaulder-test-server vaulder-demo-profile

data="$demo/user01"
if [[ -z "$server" ]]; then
  rm -rf "$demo"
  mkdir -p "$data"
  users="$(mktemp)"
  "$build"/testing/server/vaulder-test-server --demo >"$users" 2>"$demo/server.log" &
  server_pid=$!
  trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true
        rm -f "$users" "$office_file"' EXIT
  # The port line and the three users, once the members' clients have made the office's
  # documents and messages.
  for _ in $(seq 1 600); do
    [[ "$(wc -l <"$users")" -ge 4 ]] && break
    kill -0 "$server_pid" 2>/dev/null || {
      echo "vaulder-test-server ended; see $demo/server.log" >&2
      exit 1
    }
    sleep 0.1
  done
  host="127.0.0.1"
  port="$(sed -n 's/^port //p' "$users")"
  [[ -n "$port" && "$(wc -l <"$users")" -ge 4 ]] || {
    echo "vaulder-test-server named no port and users; see $demo/server.log" >&2
    exit 1
  }
  (
    umask 077
    {
      echo "pid $server_pid"
      cat "$users"
    } >"$office_file"
  )
  echo "Demo office \"$office\" on $host:$port. Its users (name, then passphrase):"
  tail -n +2 "$users" | sed 's/^/  /'
  echo "Another member's client beside this one: scripts/run.sh --second user02"
else
  mkdir -p "$data"
fi
"$build"/app/vaulder-demo-profile "$host" "$port" "$office" user01 "$data"
"$build"/app/Vaulder
