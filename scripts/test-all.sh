#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" -DMVX_WERROR=ON -DMVX_BUILD_TESTS=ON -DMVX_BUILD_BENCH=ON
build=${MVX_BUILD_DIR:-$here/build}
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
