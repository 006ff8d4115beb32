#!/usr/bin/env bash
# Stands in for the simulated-printer launcher when the fleet runs outside the
# measured process tree (scripts/bench.sh): repeats the launcher's lines from
# ZR_BENCH_FLEET_OUT, then waits until it is stopped.
cat "$ZR_BENCH_FLEET_OUT"
exec sleep infinity
