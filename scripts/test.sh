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
(cd build/test && ctest --output-on-failure -j"$jobs" --timeout 900)
cp build/test/Testing/Temporary/CTestCostData.txt "$costs"
tested=$SECONDS
scripts/clang-library.sh -j"$jobs"
echo "test.sh: build $((built - started)) s, tests $((tested - built)) s," \
  "clang library $((SECONDS - tested)) s"
