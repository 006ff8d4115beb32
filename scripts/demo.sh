#!/usr/bin/env bash
# Builds Tessfold and runs its update road on the bundled example: three
# simulated printers, a sample installation folder (configuration INI, device
# file, firmware file) and the scripted test user interface, which selects
# every printer and presses Update.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default

. tests/e2e/fleet.sh
fleet_start --printers 3
demo="$(mktemp -d /tmp/tessfold-demo.XXXXXX)"
trap 'fleet_stop; echo "Demo folder kept: $demo"' EXIT

build="${TESSFOLD_BUILD_DIR:-$root/build/default}"
cp "$build/Tessfold" "$demo/Tessfold"
ui="$(find "$build" -name TessfoldTestUI.so -print -quit)"
model="$(curl -s "http://$FLEET_FIRST:8080/DevMgmt/ProductConfigDyn.xml" | sed -n 's:.*<[^>/]*MakeAndModel>\([^<]*\)<.*:\1:p' | head -n 1)"

{
    echo "[ModelName]"
    echo "1=${model:-QM Sim 8600}"
    echo "[DeviceInfo]"
    echo "UpdateFile=firmware.bin"
    echo "TimeOut=5"
} > "$demo/Tessfold.ini"
{
    echo "[IPAddress]"
    i=1
    for address in $FLEET_ADDRESSES; do echo "$i=$address"; i=$((i + 1)); done
} > "$demo/printers.ini"
printf 'SIMFW-REVISION=DEMO.2\n' > "$demo/firmware.bin"
head -c 1048576 /dev/urandom >> "$demo/firmware.bin"
echo "main select-all update" > "$demo/script.txt"
mkdir -p -m 0700 "$demo/runtime"

echo "Simulated printers: $FLEET_ADDRESSES"
echo "Running: Tessfold -c printers.ini -uiDll TessfoldTestUI.so (in $demo)"
status=0
( cd "$demo" && TESSFOLD_TEST_UI_SCRIPT="$demo/script.txt" TESSFOLD_TEST_UI_RECORD="$demo/ui-record.txt" \
    XDG_RUNTIME_DIR="$demo/runtime" TESSFOLD_REGISTRY_DIR="$demo/registry" \
    ./Tessfold -c printers.ini -uiDll "$ui" ) || status=$?
echo "Tessfold exited with $status. Install log ($demo/Tessfold.log):"
cat "$demo/Tessfold.log"
