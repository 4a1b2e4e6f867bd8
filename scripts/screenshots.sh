#!/usr/bin/env bash
# Renders every control of the user-interface library with fixture data into PNG files.
# Usage: scripts/screenshots.sh OUTDIR
# Builds the gallery program (Release, build/gallery) and runs it under Xvfb on a 1280x1024
# screen. At scale 2: QT_SCALE_FACTOR=2 scripts/screenshots.sh OUTDIR (the programs inherit it).
set -euo pipefail
if [[ $# -ne 1 ]]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
out="$(mkdir -p "$1" && cd "$1" && pwd)"
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# The test server lets the main frame's page log in.
cmake -S . -B build/gallery -G Ninja -DCMAKE_BUILD_TYPE=Release -DVAULDER_BUILD_TEST_SERVER=ON \
  "${launcher[@]}" >/dev/null
cmake --build build/gallery --target vaulder_gallery vaulder_app_gallery \
  vaulder_archive_extractor_gallery -j4
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
  build/gallery/gui_components/vaulder_gallery "$out"
# The application's windows.
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
  build/gallery/app/vaulder_app_gallery "$out"
# The archive program's windows, with and without an archive's user-interface block (the
# block carries the client's backgrounds, which the application's gallery saved).
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
  build/gallery/archive_extractor/vaulder_archive_extractor_gallery "$out"
