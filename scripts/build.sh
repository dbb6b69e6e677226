#!/usr/bin/env bash
# Configures and builds the release tree, build/release (or $NOSOLEX_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NOSOLEX_BUILD_DIR:-$root/build/release}
cd "$root"
cmake --preset release -B "$build" ${NOSOLEX_ICD_XML:+-DNOSOLEX_ICD_XML="$NOSOLEX_ICD_XML"} >/dev/null
cmake --build "$build" --parallel "$(nproc)"
