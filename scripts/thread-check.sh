#!/usr/bin/env bash
# Runs the tests of work beside the window under ThreadSanitizer: the operations' jobs,
# compression's encoding and splitting on every core, the window's jobs (start, progress, cancel, closing) and
# Tessaro's opening. Not part of
# scripts/test.sh: the build takes a few minutes more than the other three.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=build-thread bash scripts/build.sh -DFEROLIN_SANITIZE_THREAD=ON
# GTK, GLib and fontconfig lock in their own ways, which ThreadSanitizer cannot follow: races
# are reported only for accesses from our code, and the libraries' lock use is not judged.
export TSAN_OPTIONS="halt_on_error=1 exitcode=88 ignore_noninstrumented_modules=1 report_mutex_bugs=0"
build-thread/tests/operations_tests --gtest_filter='Job*:Compression*:PageOperationsTest.Split*'
bash scripts/with-display.sh build-thread/tests/gui_tests --gtest_filter='JobWindow*'
bash scripts/with-display.sh build-thread/tests/tessaro_gui_tests --gtest_filter='*Opening*'
echo "ThreadSanitizer: keine Befunde."
