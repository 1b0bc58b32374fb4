#!/usr/bin/env bash
# Sets up, builds and runs every test: the full build, then a build without the optional
# MuPDF and libvips back ends. Window and accessibility tests run under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=build bash scripts/build.sh
BUILD_DIR=build-minimal bash scripts/build.sh -DFEROLIN_WITH_MUPDF=OFF -DFEROLIN_WITH_VIPS=OFF
status=0
for dir in build build-minimal; do
  echo "== tests in $dir"
  bash scripts/with-display.sh ctest --test-dir "$dir" --output-on-failure -j2 || status=1
done
exit $status
