#!/usr/bin/env bash
# Installs what is missing, builds the dev tree (Debug, warnings as errors) and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/install-deps.sh"
cmake --preset dev >/dev/null
cmake --build --preset dev
ctest --preset dev
