#!/usr/bin/env bash
# Configures, builds and runs every test (unit and end-to-end), and checks
# that the run left nothing in /var/lib/QM or /var/cache/QM (every test
# program works in a private temporary data folder). Those folders need not
# exist: on a machine that never ran Tessfold they do not.
# As root the tests run in a network namespace of their own (a loopback only):
# their servers take ports such as 80 and 631 on loopback addresses, which a
# service of this machine may hold, and no test can reach the machine's
# network. An ordinary user runs them on the machine's loopback, where the
# tests that need root skip (or, with CI set, fail).
# Usage: scripts/test.sh [preset [ctest options...]]   (default, asan or tsan;
# for example scripts/test.sh default -j4 -R Cups)
set -euo pipefail
trap 'echo "test.sh: \"$BASH_COMMAND\" failed (exit $?)" >&2' ERR
cd "$(dirname "$0")/.."
preset="${1:-default}"
shift || true
cmake --preset "$preset"
cmake --build --preset "$preset"
system_folders() {
    local folder
    for folder in /var/lib/QM /var/cache/QM; do
        if [ -e "$folder" ]; then find "$folder" | sort; fi
    done
}
before="$(system_folders)"
. scripts/private-network.sh
if [ "$(id -u)" -eq 0 ] && private_network_possible; then
    private_network_run ctest --preset "$preset" "$@"
else
    [ "$(id -u)" -ne 0 ] ||
        echo "test.sh: cannot make a network namespace (unshare --net): the tests use the machine's loopback" >&2
    ctest --preset "$preset" "$@"
fi
left="$(comm -13 <(printf '%s\n' "$before") <(system_folders))"
if [ -n "$left" ]; then
    echo "test.sh: the tests left files in the system's data or cache folders:" >&2
    printf '%s\n' "$left" >&2
    exit 1
fi
