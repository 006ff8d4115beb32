#!/usr/bin/env bash
# Builds the benchmarks (they are not part of the test run), runs them and
# prints one line per speed goal:
#
#   NAME ratio=X goal=Y ok|short
#
# stream_*: throughput of the product over the reference's (at least the goal);
# query_*: the product's wall time over curl's; flash_*: peak memory over
# 64 MiB, with every printer verified and byte-exact (at most the goal).
# The reference tools (socat, curl) run in the same process tree as the
# product, rounds alternate between them, and the ratios compare medians.
# For the 1000-printer update the simulated printers run outside the measured
# process tree, so the peak memory (/usr/bin/time -v) is the product's alone.
# ZR_BENCH_BUILD_DIR picks the build folder (default build/bench).
set -euo pipefail
trap 'echo "bench.sh: \"$BASH_COMMAND\" failed (exit $?)" >&2' ERR
cd "$(dirname "$0")/.."
build="${ZR_BENCH_BUILD_DIR:-build/bench}"
for tool in socat curl /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/bootstrap.sh" >&2; exit 1; }
done

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZR_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target zr_bench_io zr_bench_configservice zr_bench_app -- -j3 >/dev/null

# A thousand printers: four listeners each on the simulator's side, a
# connection and a file each on the product's.
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

work="$(mktemp -d)"
fleet_pid=""
cleanup() {
  if [ -n "$fleet_pid" ]; then kill "$fleet_pid" 2>/dev/null || true; wait "$fleet_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$build/bench/zr_bench_io" >"$work/io.txt" 2>&1 || { cat "$work/io.txt" >&2; exit 1; }
grep -E '^stream_' "$work/io.txt"

TESSFOLD_DISCOVERY_INTERFACES=none "$build/bench/zr_bench_configservice" >"$work/query.txt" 2>&1 ||
  { cat "$work/query.txt" >&2; exit 1; }
grep -E '^query_' "$work/query.txt"

printers="${ZR_BENCH_PRINTERS:-1000}"
tools/printer-sim/run --printers "$printers" --first-address 127.201.0.2 >"$work/fleet.txt" &
fleet_pid=$!
for _ in $(seq 1 600); do
  grep -q '^READY' "$work/fleet.txt" && break
  kill -0 "$fleet_pid" 2>/dev/null || { echo "the simulated printers did not start" >&2; exit 1; }
  sleep 0.5
done
grep -q '^READY' "$work/fleet.txt" || { echo "the simulated printers were not ready in time" >&2; exit 1; }

TESSFOLD_PRINTER_SIM="$PWD/scripts/bench-fleet-attach.sh" ZR_BENCH_FLEET_OUT="$work/fleet.txt" \
  ZR_BENCH_PRINTERS="$printers" TESSFOLD_DISCOVERY_INTERFACES=none \
  /usr/bin/time -v -o "$work/time.txt" "$build/bench/zr_bench_app" >"$work/flash.txt" 2>&1 ||
  { cat "$work/flash.txt" >&2; exit 1; }
peak_kib=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt")
read -r verified exact < <(sed -n 's/^FLASH printers=[0-9]* verified=\([0-9]*\) byte_exact=\([0-9]*\)$/\1 \2/p' "$work/flash.txt")
awk -v n="$printers" -v peak="$peak_kib" -v verified="${verified:-0}" -v exact="${exact:-0}" 'BEGIN {
  mib = peak / 1024
  ok = (mib <= 64 && verified == n && exact == n) ? "ok" : "short"
  printf "flash_%d_printers ratio=%.2f goal=1.00 %s\n", n, mib / 64, ok
  printf "# flash_%d_printers: peak RSS %.1f MiB of 64, verified %d, byte-exact %d\n", n, mib, verified, exact
}'
