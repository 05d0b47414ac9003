#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" -DMVX_BUILD_TESTS=OFF -DMVX_BUILD_BENCH=OFF
build=${MVX_BUILD_DIR:-$here/build}
# The machine's platform root when this user may write it, else one in the build tree.
if [ -z "${MVX_ROOT:-}" ] && ! { mkdir -p /var/lib/mvx 2>/dev/null && [ -w /var/lib/mvx ]; }; then
  export MVX_ROOT="$build/mvx-root"
fi
exec "$build/bin/mvx_main_job" "$@"
