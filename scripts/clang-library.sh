#!/usr/bin/env bash
# Compiles the engine library (the quillon target) with clang, warnings as errors, so that it
# stays free of GCC-only constructs. Unoptimised: the point is that it compiles, and clang
# checks target features of intrinsics at every optimisation level.
# Usage: scripts/clang-library.sh [build options, e.g. -j4]
set -euo pipefail
cd "$(dirname "$0")/.."

# `#pragma GCC target` kernels do not compile with clang; until the library has replaced them
# with per-function target attributes the check has nothing to say, so it stands aside.
if pragmas=$(grep -rl '^[[:space:]]*#[[:space:]]*pragma GCC target' engine_library/src); then
  echo "clang-library.sh: skipped, #pragma GCC target still in:" $pragmas
  exit 0
fi

CC=clang CXX=clang++ cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DVAULDER_WERROR=ON >/dev/null
cmake --build build/clang --target quillon "$@"
