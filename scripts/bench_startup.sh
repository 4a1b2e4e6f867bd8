#!/usr/bin/env bash
# The client's start-up: from the start of the program to its connect dialog on the screen,
# against a minimal Qt Widgets program that shows a dialog, both under Xvfb on one core each
# run; and the engine library's self test (the first QN_Initialize), whose share of the
# client's start it reports. Release build in build/bench (BENCH_BUILD_DIR names another,
# such as the benchmark build build/rel; BENCH_JOBS its parallel jobs, default 4).
#
#   scripts/bench_startup.sh [RUNS]     (default 15 runs each; the medians are compared)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-15}"
build="${BENCH_BUILD_DIR:-build/bench}"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVAULDER_BUILD_BENCH=ON \
  "${launcher[@]}" >/dev/null
cmake --build "$build" --target Vaulder vaulder_startup_probe vaulder_minimal_dialog \
  quillon_bench -j"${BENCH_JOBS:-4}"

# A home of its own: a first start, no profile, no settings of the user's touched.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
export QT_QPA_PLATFORM=xcb

measure() {
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build"/bench/vaulder_startup_probe "$1" "$runs" "$2" | tail -n 1 | awk '{print $2}'
}
client_ms="$(measure "Connect to Server" "$build"/app/Vaulder)"
minimal_ms="$(measure "Minimal Dialog" "$build"/bench/vaulder_minimal_dialog)"
self_test_ms="$("$build"/bench/quillon_bench --benchmark_filter='^BM_FirstInitialize$' \
  --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
runs = json.load(sys.stdin)["benchmarks"]
print(runs[0]["ms_per_init"] if runs else "")')"

awk -v c="$client_ms" -v m="$minimal_ms" -v s="$self_test_ms" 'BEGIN {
  printf "start to connect dialog: %.1f ms (median of runs)\n", c
  printf "minimal Qt dialog:       %.1f ms\n", m
  printf "ratio client / minimal:  %.2f\n", c / m
  if (s != "") printf "engine self test:        %.1f ms, %.0f%% of the client'"'"'s start\n", s, 100 * s / c
}'
