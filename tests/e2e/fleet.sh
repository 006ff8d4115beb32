#!/bin/sh
# Start and stop a simulated printer fleet from shell tests.
#
#   . tests/e2e/fleet.sh
#   fleet_start --printers 3              # any options of tools/printer-sim/run
#   curl "http://$FLEET_FIRST:8080/DevMgmt/DiscoveryTree.xml"
#   curl "http://$FLEET_CONTROL/printers/0/uploads"
#   fleet_stop
#
# After fleet_start: FLEET_PID, FLEET_ADDRESSES (space separated), FLEET_FIRST (first
# address), FLEET_CONTROL (host:port of the control channel), FLEET_OUT (the ready lines).
# FLEET_RUN overrides the launcher (shells without BASH_SOURCE, such as dash, find it only
# when sourced from inside the repository); FLEET_START_TIMEOUT (seconds, default 20) bounds
# the wait.
# Run as a script, it starts a fleet in the foreground: tests/e2e/fleet.sh --printers 3

_fleet_self=${BASH_SOURCE:-$0}
if [ -z "${FLEET_RUN:-}" ]; then
    _fleet_root=$(cd "$(dirname "$_fleet_self")/../.." 2>/dev/null && pwd)
    if [ -z "$_fleet_root" ] || [ ! -x "$_fleet_root/tools/printer-sim/run" ]; then
        _fleet_root=$(git rev-parse --show-toplevel 2>/dev/null || pwd)
    fi
    FLEET_RUN=$_fleet_root/tools/printer-sim/run
fi

fleet_start() {
    if [ -n "${FLEET_PID:-}" ]; then
        echo "fleet_start: a fleet is already running (pid $FLEET_PID)" >&2
        return 1
    fi
    FLEET_OUT=$(mktemp "${TMPDIR:-/tmp}/fleet.XXXXXX") || return 1
    "$FLEET_RUN" "$@" >"$FLEET_OUT" &
    FLEET_PID=$!
    _fleet_waited=0
    _fleet_limit=$(( ${FLEET_START_TIMEOUT:-20} * 10 ))
    while ! grep -q '^READY ' "$FLEET_OUT"; do
        if ! kill -0 "$FLEET_PID" 2>/dev/null || [ "$_fleet_waited" -ge "$_fleet_limit" ]; then
            echo "fleet_start: the fleet did not start" >&2
            fleet_stop
            return 1
        fi
        sleep 0.1
        _fleet_waited=$((_fleet_waited + 1))
    done
    FLEET_ADDRESSES=$(awk '$1 == "PRINTER" { printf "%s%s", sep, $3; sep = " " }' "$FLEET_OUT")
    FLEET_FIRST=${FLEET_ADDRESSES%% *}
    FLEET_CONTROL=$(awk '$1 == "CONTROL" { print $2 }' "$FLEET_OUT")
    export FLEET_PID FLEET_ADDRESSES FLEET_FIRST FLEET_CONTROL FLEET_OUT
}

fleet_stop() {
    if [ -n "${FLEET_PID:-}" ]; then
        kill -TERM "$FLEET_PID" 2>/dev/null || true
        _fleet_waited=0
        while kill -0 "$FLEET_PID" 2>/dev/null && [ "$_fleet_waited" -lt 100 ]; do
            sleep 0.1
            _fleet_waited=$((_fleet_waited + 1))
        done
        kill -KILL "$FLEET_PID" 2>/dev/null || true
        wait "$FLEET_PID" 2>/dev/null || true
    fi
    if [ -n "${FLEET_OUT:-}" ]; then rm -f "$FLEET_OUT"; fi
    unset FLEET_PID FLEET_ADDRESSES FLEET_FIRST FLEET_CONTROL FLEET_OUT
    return 0
}

# Executed rather than sourced: run a fleet in the foreground until interrupted.
if [ "$(basename -- "$0")" = fleet.sh ] && [ "$_fleet_self" = "$0" ]; then
    exec "$FLEET_RUN" "$@"
fi
