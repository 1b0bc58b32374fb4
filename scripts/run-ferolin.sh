#!/usr/bin/env bash
# Sets up, builds and starts Ferolin.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec ./build/ferolin/ferolin
