#!/usr/bin/env bash
# Builds Tessfold and runs what it can do so far on the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default
echo "Built. The program's main job is not assembled yet; running the platform self-tests instead:"
ctest --preset unit
