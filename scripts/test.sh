#!/usr/bin/env bash
# Configures, builds and runs every test (unit and end-to-end), and checks
# that the run left nothing in /var/lib/QM or /var/cache/QM (every test
# program works in a private temporary data folder).
# Usage: scripts/test.sh [preset]   (default, asan or tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
cmake --preset "$preset"
cmake --build --preset "$preset"
system_folders() { find /var/lib/QM /var/cache/QM 2>/dev/null | sort; }
before="$(system_folders)"
ctest --preset "$preset"
left="$(comm -13 <(printf '%s\n' "$before") <(system_folders))"
if [ -n "$left" ]; then
    echo "The tests left files in the system's data or cache folders:" >&2
    printf '%s\n' "$left" >&2
    exit 1
fi
