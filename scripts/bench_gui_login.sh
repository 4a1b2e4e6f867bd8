#!/usr/bin/env bash
# The program's own figures at a size of office: the real Vaulder (Release) against
# vaulder-test-server --client-records --objects N under Xvfb. For each N: the first login
# from OK in the connect dialog until the document list shows rows, then "Recent Documents" and
# "All Documents" clicked in turn (three times), each with the GUI thread's longest block. The
# measuring is done inside the program by the generic plugin bench/app/startup/gui_probe.cpp;
# the program itself is unchanged. Release build in build/bench (BENCH_BUILD_DIR names another;
# BENCH_JOBS its parallel jobs, default 4). A fresh home folder and data folder per run.
#
#   scripts/bench_gui_login.sh [N ...]     (default: 10000 20000)
#
# Then, with the same home and data folder (the local database on disk), the program is started
# again and logs in a second time: its figures follow, each prefixed "second_" (its All
# Documents clicks: SECOND_SWITCHES, default 1).
#
# To find what a login block is: VAULDER_PROBE_STACKS_MS=20 scripts/bench_gui_login.sh 10000
# writes the GUI thread's stack whenever it has not ticked for 20 ms during the login to the
# script's standard error (module+offset; `addr2line -f -C -e build/bench/app/Vaulder OFFSET`).
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(10000 20000)
build="$(pwd)/${BENCH_BUILD_DIR:-build/bench}"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVAULDER_BUILD_BENCH=ON \
  "${launcher[@]}" >/dev/null
cmake --build "$build" --target Vaulder vaulder-test-server vaulder-demo-profile \
  vaulder_gui_probe -j"${BENCH_JOBS:-4}" >/dev/null

work="$(mktemp -d)"
server_pid=""
cleanup() {
  [[ -z "$server_pid" ]] || kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

run=0
for n in "${sizes[@]}"; do
  run=$((run + 1))
  # The office: its build time is the server's until it prints its users.
  users="$work/users-$n"
  start=$(date +%s.%N)
  "$build"/testing/server/vaulder-test-server --client-records --objects "$n" \
    >"$users" 2>"$work/server-$n.log" &
  server_pid=$!
  until [[ "$(wc -l <"$users")" -ge 4 ]]; do
    kill -0 "$server_pid" 2>/dev/null || {
      echo "vaulder-test-server ended:" >&2
      cat "$work/server-$n.log" >&2
      exit 1
    }
    sleep 0.2
  done
  built=$(date +%s.%N)
  port="$(sed -n 's/^port //p' "$users")"
  passphrase="$(sed -n 's/^user01 //p' "$users")"

  # Each run its own home, also when a size repeats: a data folder left by an earlier office
  # would make the login a different one (and that office's server refuses it).
  home="$work/home-$run-$n"
  mkdir -p "$home/data"
  (
    export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
    "$build"/app/vaulder-demo-profile 127.0.0.1 "$port" "Orrinvale Office" user01 "$home/data" \
      >/dev/null
    export QT_QPA_PLATFORM=xcb QT_PLUGIN_PATH="$build/bench/probe_plugins" \
      QT_QPA_GENERIC_PLUGINS=vaulderguiprobe VAULDER_PROBE_PASSPHRASE="$passphrase" \
      VAULDER_PROBE_ROWS="$n"
    # One start of the program until its probe says "done" (or the program ends).
    client_run() {
      : >"$1"
      VAULDER_PROBE_OUT="$1" xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
        "$1" & client=$!
        for _ in $(seq 1 9000); do
          grep -q "^done" "$2" && break
          kill -0 "$client" 2>/dev/null || break
          sleep 0.2
        done
        kill -TERM "$client" 2>/dev/null || true
        for _ in $(seq 1 50); do kill -0 "$client" 2>/dev/null || break; sleep 0.2; done
        kill -KILL "$client" 2>/dev/null || true
        wait "$client" 2>/dev/null || true' _ "$build"/app/Vaulder "$1"
    }
    client_run "$work/probe-$n.txt"
    VAULDER_PROBE_SWITCHES="${SECOND_SWITCHES:-1}" client_run "$work/second-$n.txt"
  )
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
  echo "== $n objects (office built in $(awk -v a="$start" -v b="$built" 'BEGIN{printf "%.1f", b-a}') s; load: $(cut -d' ' -f1-3 /proc/loadavg))"
  cat "$work/probe-$n.txt"
  sed -e '/^done/!s/^\([a-z]\)/second_\1/' -e 's/^# /# second login: /' "$work/second-$n.txt"
done
