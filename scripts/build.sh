#!/usr/bin/env bash
# Configures and builds everything into build/ (or $NOSOLEX_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NOSOLEX_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${NOSOLEX_ICD_XML:+-DNOSOLEX_ICD_XML="$NOSOLEX_ICD_XML"} >/dev/null
cmake --build "$build" --parallel "$(nproc)"
