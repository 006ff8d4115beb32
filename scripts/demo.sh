#!/usr/bin/env bash
# Builds Tessfold and runs what it can do so far on the bundled example: a
# fleet of three simulated printers.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default

. tests/e2e/fleet.sh
fleet_start --printers 3
trap fleet_stop EXIT
echo "Simulated printers: $FLEET_ADDRESSES"
for address in $FLEET_ADDRESSES; do
    echo "--- $address: product configuration"
    curl -s "http://$address:8080/DevMgmt/ProductConfigDyn.xml" | head -c 600; echo
done
echo "The program's update road is not assembled yet; see README.md, Status."
