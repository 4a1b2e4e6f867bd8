#!/usr/bin/env bash
# The test server's office build: for each USERSxOBJECTS given, vaulder-test-server
# --client-records --users USERS --objects OBJECTS under /usr/bin/time -v, from its start until
# it prints its users (the office is built and served by then), then SIGTERM. Prints the build's
# wall time, the process's CPU time and its peak resident memory. Release build in build/bench
# (BENCH_BUILD_DIR names another; BENCH_JOBS its parallel jobs, default 4).
#
#   scripts/bench_office_build.sh [USERSxOBJECTS ...]   (default: 3x10000 3x100000 1000x10000)
set -euo pipefail
cd "$(dirname "$0")/.."
offices=("$@")
[[ ${#offices[@]} -gt 0 ]] || offices=(3x10000 3x100000 1000x10000)
build="${BENCH_BUILD_DIR:-build/bench}"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVAULDER_BUILD_BENCH=ON \
  "${launcher[@]}" >/dev/null
cmake --build "$build" --target vaulder-test-server -j"${BENCH_JOBS:-4}" >/dev/null

work="$(mktemp -d)"
timer_pid=""
cleanup() {
  [[ -z "$timer_pid" ]] || pkill -TERM -P "$timer_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

printf "%-12s %10s %10s %12s  %s\n" office build_s cpu_s peak_rss_mb load
for office in "${offices[@]}"; do
  users="${office%x*}"
  objects="${office#*x}"
  out="$work/out"
  : >"$out"
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$work/time" "$build"/testing/server/vaulder-test-server --client-records \
    --users "$users" --objects "$objects" >"$out" 2>"$work/log" &
  timer_pid=$!
  # "port N" and one line per user.
  until [[ "$(wc -l <"$out")" -gt "$users" ]]; do
    kill -0 "$timer_pid" 2>/dev/null || break
    sleep 0.5
  done
  built=$(date +%s.%N)
  load="$(cut -d' ' -f1-3 /proc/loadavg)"
  # The server is /usr/bin/time's child.
  pkill -TERM -P "$timer_pid" 2>/dev/null || true
  wait "$timer_pid" 2>/dev/null || true
  timer_pid=""
  if [[ "$(wc -l <"$out")" -le "$users" ]]; then
    echo "$office: the server ended before printing its users" >&2
    tail -n 20 "$work/log" "$work/time" >&2
    continue
  fi
  rss_kb="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")"
  cpu="$(awk -F': ' '/User time/ {u=$2} /System time/ {s=$2} END {printf "%.1f", u+s}' "$work/time")"
  printf "%-12s %10.1f %10s %12.0f  %s\n" "$office" "$(awk -v a="$start" -v b="$built" \
    'BEGIN{print b-a}')" "$cpu" "$(awk -v k="$rss_kb" 'BEGIN{print k/1024}')" "$load"
done
