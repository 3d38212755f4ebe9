#!/usr/bin/env bash
# Sets up, builds and runs the demo (the main job). Extra arguments go to `tarn demo`.
# TARN_JOBS limits the build jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${TARN_JOBS:-$(nproc)}" --target tarn
exec ./build/Programs/Tarn/tarn demo "$@"
