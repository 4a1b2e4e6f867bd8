#!/usr/bin/env bash
# Regenerates engine/crypto/embedded_account_blobs.cpp: builds the engine library (Release,
# build/blobs), compiles scripts/make_embedded_blobs.cpp against it and runs it. The blobs
# hold fresh key pairs, so every run gives new bytes; any run's output is valid.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/blobs -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/blobs --target quillon >/dev/null
c++ -std=c++20 -O1 -Wall -Wextra -Iengine_library/include scripts/make_embedded_blobs.cpp \
  -Lbuild/blobs/engine_library -lquillon -Wl,-rpath,"$PWD/build/blobs/engine_library" \
  -o build/blobs/make_embedded_blobs
build/blobs/make_embedded_blobs > engine/crypto/embedded_account_blobs.cpp.new
mv engine/crypto/embedded_account_blobs.cpp.new engine/crypto/embedded_account_blobs.cpp
echo "wrote engine/crypto/embedded_account_blobs.cpp"
