#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" -DMVX_BUILD_TESTS=OFF -DMVX_BUILD_BENCH=OFF
build=${MVX_BUILD_DIR:-$here/build}
exec "$build/bin/mvx_main_job" "$@"
