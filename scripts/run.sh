#!/usr/bin/env bash
# Installs what is missing, builds the deliverables in Release and starts the client.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j"$(nproc)"

if [[ -x build/release/client/Vaulder ]]; then
  exec build/release/client/Vaulder "$@"
fi
echo
echo "Built: build/release/engine_library/libquillon.so (the engine library)."
echo "The client program is not part of the build yet; there is nothing to start."
