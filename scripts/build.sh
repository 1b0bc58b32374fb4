#!/usr/bin/env bash
# Installs the dependencies when missing, then configures and builds into BUILD_DIR (default: build).
# Extra arguments go to cmake, e.g. -DFEROLIN_WITH_MUPDF=OFF.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
cmake --build "$build_dir" -j2
