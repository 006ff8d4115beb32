#!/usr/bin/env bash
# Builds Tessfold and runs its update road on the bundled example: three
# simulated printers and a sample installation folder (configuration INI,
# device file, firmware file), with the program's real windows.
#
# With a display (DISPLAY set) the windows open there: select the printers and
# press Update. Without one the same run happens under Xvfb, where a short
# script selects every printer, presses Update, confirms the summary and
# exits, taking a screenshot of the main window in the demo folder.
#
# The demo folder (the program's copy, its stores, the screenshot; about
# 100 MB) is removed at the end, after the install log is printed; with
# --keep it stays and the demo says where.
#
# Usage: scripts/demo.sh [--keep]
set -euo pipefail
trap 'echo "demo.sh: \"$BASH_COMMAND\" failed (exit $?)" >&2' ERR
keep=false
for argument in "$@"; do
    case "$argument" in
    --keep) keep=true ;;
    *)
        echo "usage: scripts/demo.sh [--keep]" >&2
        exit 2
        ;;
    esac
done
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
if [ "${TESSFOLD_DEMO_NETWORK:-}" != private ]; then
    cmake --preset default >/dev/null
    cmake --build --preset default
    # The simulated printers listen on ports 80, 443, 8080 and 9100 of loopback
    # addresses, where a service of this machine may listen too (a web server on
    # *:80). They and the program run in a network namespace of their own: as
    # root directly, for an ordinary user in a user namespace where the user is
    # root of a loopback of its own.
    . scripts/private-network.sh
    if private_network_possible; then
        status=0
        private_network_run env TESSFOLD_DEMO_NETWORK=private "$root/scripts/demo.sh" "$@" || status=$?
        exit "$status"
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "demo.sh: the simulated printers need port 80: run as root, or allow user namespaces (unshare --user)" >&2
        exit 1
    fi
    echo "demo.sh: cannot make a network namespace (unshare --net): the simulated printers use the machine's loopback" >&2
fi

. tests/e2e/fleet.sh
fleet_start --printers 3
# The program reads config.ini from the parent of its folder: that parent is
# a private (0700) temporary folder, never /tmp itself.
private="$(mktemp -d /tmp/tessfold-demo.XXXXXX)"
chmod 0700 "$private"
demo="$private/install"
mkdir -m 0755 "$demo"
finish() {
    fleet_stop
    if [ "$keep" = true ]; then
        echo "Demo folder kept: $demo"
    else
        rm -rf -- "$private"
        echo "Demo folder removed: $demo (scripts/demo.sh --keep keeps it)"
    fi
}
trap finish EXIT

build="${TESSFOLD_BUILD_DIR:-$root/build/default}"
cp "$build/Tessfold" "$demo/Tessfold"
# The program loads the library named after itself from its own folder.
cp "$build/TessfoldUI.so" "$demo/TessfoldUI.so"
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
mkdir -p -m 0700 "$demo/runtime"

# The printers are found by the addresses of the device file; no search goes
# out on this machine's own network.
export TESSFOLD_DISCOVERY_INTERFACES=none
# No print queue of this machine is touched: the file-backed spooler store serves the demo.
export TESSFOLD_SPOOLER=file
# Its data and document cache stay in the demo folder too, not in /var.
export XDG_RUNTIME_DIR="$demo/runtime" TESSFOLD_REGISTRY_DIR="$demo/registry" TESSFOLD_DATA_DIR="$demo/data"
# Print queues go to the program's own spooler store in the demo folder, never
# to a CUPS server of this machine.
export TESSFOLD_SPOOLER=file TESSFOLD_SPOOLER_DIR="$demo/spooler"

echo "Simulated printers: $FLEET_ADDRESSES"
status=0
if [ -n "${DISPLAY:-}" ]; then
    echo "Running: Tessfold -c printers.ini (in $demo); select the printers and press Update"
    ( cd "$demo" && ./Tessfold -c printers.ini ) || status=$?
else
    mkdir -p "$demo/screenshots"
    {
        echo "1000 wait-rows 1003 3"
        echo "1000 sleep 300"
        echo "1000 click 1002"
        echo "1000 wait-enabled 1005"
        echo "1000 sleep 300"
        echo "1000 screenshot $demo/screenshots/main-window.png"
        echo "1000 click 1005"
        echo "message click ok"
        echo "1000 wait-enabled 1017"
        echo "1000 click 1017"
    } > "$demo/automation.txt"
    echo "No display: running Tessfold -c printers.ini under Xvfb (in $demo)"
    # Xvfb has no accessibility bus for GTK to look for.
    ( cd "$demo" && NO_AT_BRIDGE=1 TESSFOLD_UI_AUTOMATION="$demo/automation.txt" TESSFOLD_UI_AUTOMATION_RECORD="$demo/windows.txt" \
        xvfb-run -a -s "-screen 0 1280x1024x24" ./Tessfold -c printers.ini ) || status=$?
    if [ "$keep" = true ]; then
        echo "Screenshot of the main window with the printers selected: $demo/screenshots/main-window.png"
        echo "What each window showed: $demo/windows.txt"
    else
        echo "The screenshot of the main window and what each window showed go with the demo folder (--keep keeps them)"
    fi
fi
echo "Tessfold exited with $status. Install log ($demo/Tessfold.log):"
cat "$demo/Tessfold.log"
if [ "$status" -ne 0 ]; then
    echo "demo.sh: Tessfold exited with $status (see the install log above)" >&2
    exit "$status"
fi
