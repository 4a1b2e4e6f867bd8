#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UBSan (warnings are
# errors), runs every test and the source checks (clang-format, include guards) through CTest,
# and compiles the engine library with clang as well.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs=$(nproc)

started=$SECONDS
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVAULDER_SANITIZE=ON -DVAULDER_BUILD_TESTS=ON
cmake --build build/test -j"$jobs"
built=$SECONDS
# CTest starts the longest tests first once it knows their times; the times of the last run
# on this machine are kept beside the compiler cache, so a fresh clone schedules well too.
costs="${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/vaulder/CTestCostData.txt"
mkdir -p build/test/Testing/Temporary "$(dirname "$costs")"
if [[ -f "$costs" && ! -f build/test/Testing/Temporary/CTestCostData.txt ]]; then
  cp "$costs" build/test/Testing/Temporary/
fi
# The clang compile of the library runs beside the tests at the lowest priority: tests that
# wait on sockets and timers leave their cores idle, and it takes little from those that do not.
clang_log=build/clang-library.log
mkdir -p build
setsid nice -n 19 scripts/clang-library.sh -j"$jobs" >"$clang_log" 2>&1 &
clang_pid=$!
trap 'kill -- -"$clang_pid" 2>/dev/null || true' EXIT
(cd build/test && ctest --output-on-failure -j"$jobs" --timeout 900)
cp build/test/Testing/Temporary/CTestCostData.txt "$costs"
tested=$SECONDS
clang_status=0
wait "$clang_pid" || clang_status=$?
trap - EXIT
cat "$clang_log"
if [[ $clang_status -ne 0 ]]; then
  echo "test.sh: the clang compile of the library failed" >&2
  exit "$clang_status"
fi
echo "test.sh: build $((built - started)) s, tests $((tested - built)) s," \
  "clang library $((SECONDS - tested)) s after them"
