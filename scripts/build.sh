#!/usr/bin/env bash
# Configures and builds the project into build/ (or $MVX_BUILD_DIR).
# Extra arguments go to the CMake configure step.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${MVX_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -G Ninja "$@"
cmake --build "$build" -j "$(nproc)"
