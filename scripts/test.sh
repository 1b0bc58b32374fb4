#!/usr/bin/env bash
# Sets up, builds and runs every test: the full build, a build without the optional MuPDF and
# libvips back ends and without text recognition, and a build of the operations and ferolin-cli under AddressSanitizer and
# UndefinedBehaviorSanitizer (with the mutation smoke test). Window and accessibility tests run
# under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=build bash scripts/build.sh
BUILD_DIR=build-minimal bash scripts/build.sh -DFEROLIN_WITH_MUPDF=OFF -DFEROLIN_WITH_VIPS=OFF -DFEROLIN_WITH_TESSERACT=OFF
BUILD_DIR=build-sanitize bash scripts/build.sh -DFEROLIN_SANITIZE=ON -DFEROLIN_BUILD_GUI=OFF
status=0
for dir in build build-minimal; do
  echo "== tests in $dir"
  bash scripts/with-display.sh ctest --test-dir "$dir" --output-on-failure -j2 || status=1
done
echo "== tests in build-sanitize"
# A sanitizer report ends the program with its own exit code, which no test takes for a failure
# of the operation.
ASAN_OPTIONS=exitcode=86:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=87 \
  ctest --test-dir build-sanitize --output-on-failure -j2 || status=1
exit $status
