#!/usr/bin/env bash
# Builds the benchmarks (they are not part of the test run), runs them and
# prints one line per goal, with the two medians (or figures) it compares:
#
#   NAME ratio=X goal=Y ok|short  # product ..., reference ...
#
# stream_*: throughput of the shipped transfer over socat's, both timed at one
# sink process from first to last byte (at least the goal).
# query_*: the shipped query's wall time over curl's for the same documents,
# a connection each (at most the goal).
# decode_status_vs_libxml2: decoding a 100-alert status document over a bare
# libxml2 parse of it (at most the goal).
# update_N_printers: peak memory of the update road for N simulated printers
# (query, readiness, 1 MiB firmware, verification by the printer's report)
# over 64 MiB, with every printer verified and byte-exact (at most the goal).
# window_update_N_printers: the program with its windows under Xvfb, the
# automation selecting every printer and pressing Update, against the same N
# simulated printers: its wall time over the update road's of the line above
# (at most the goal), and its peak memory at most 45 MiB above the same
# windowed run with 3 printers, every printer updated and byte-exact
# (scripts/bench-window.sh).
# Rounds alternate between product and reference; ratios compare medians.
# The simulated printers of the update run outside the measured process
# tree, so the peak memory (/usr/bin/time -v) is the product's alone.
# Every benchmark runs with a private data and cache folder, removed at the
# end; the script fails if a run left anything in the system folders, or a
# folder or file of its own (zr-bench-*) in /tmp.
#
# ZR_BENCH_BUILD_DIR picks the build folder (default build/bench),
# ZR_BENCH_PRINTERS the printers of the update goal (default 1000), and
# ZR_BENCH_LARGE_PRINTERS, when set, adds a plain line for a larger update run,
# and ZR_BENCH_FLEET_PROCESSES the simulator processes the 200 printers of the
# query goal are split over (default 8).
set -euo pipefail
trap 'echo "bench.sh: \"$BASH_COMMAND\" failed (exit $?)" >&2' ERR
cd "$(dirname "$0")/.."
build="${ZR_BENCH_BUILD_DIR:-build/bench}"
for tool in socat curl /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/bootstrap.sh" >&2; exit 1; }
done

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZR_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target zr_bench_io zr_bench_configservice zr_bench_decode zr_bench_app Tessfold TessfoldUI \
  -- -j3 >/dev/null

# Thousands of printers: four listeners each on the simulator's side, a
# connection each on the product's.
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

system_folders() { find /var/lib/QM /var/cache/QM 2>/dev/null | sort || true; }
before="$(system_folders)"
own_temporaries() { find /tmp ${TMPDIR:+"$TMPDIR"} -maxdepth 1 -name 'zr-bench-*' 2>/dev/null | sort -u || true; }
temporaries_before="$(own_temporaries)"
work="$(mktemp -d)"
fleet_pid=""
stop_fleet() {
  if [ -n "$fleet_pid" ]; then kill "$fleet_pid" 2>/dev/null || true; wait "$fleet_pid" 2>/dev/null || true; fi
  fleet_pid=""
}
cleanup() {
  stop_fleet
  rm -rf "$work"
}
trap cleanup EXIT
# A signal ends the script through its exit, so the folder goes then too.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
export TESSFOLD_DATA_DIR="$work/data" TESSFOLD_DISCOVERY_INTERFACES=none TESSFOLD_SPOOLER=file
mkdir -p "$TESSFOLD_DATA_DIR"
# The registry and spooler stores stay there too, never in HOME or the machine's CUPS.
export TESSFOLD_REGISTRY_DIR="$work/registry" TESSFOLD_SPOOLER=file TESSFOLD_SPOOLER_DIR="$work/spooler"

run() {  # run NAME COMMAND...: the command's goal lines; its whole output on failure
  "${@:2}" >"$work/$1.txt" 2>&1 || { echo "$1 failed:" >&2; cat "$work/$1.txt" >&2; exit 1; }
  grep -E '^[a-z_0-9]+ ratio=' "$work/$1.txt"
}
run io "$build/bench/zr_bench_io"
run query "$build/bench/zr_bench_configservice"
run decode "$build/bench/zr_bench_decode"

# start_fleet PRINTERS: simulated printers outside the measured process
# tree, their launcher's lines in $work/fleet.txt.
start_fleet() {
  # 127.250 and up: outside the address blocks that tests claim (127.100 to 127.249).
  tools/printer-sim/run --printers "$1" --first-address 127.250.0.2 >"$work/fleet.txt" &
  fleet_pid=$!
  for _ in $(seq 1 1200); do
    grep -q '^READY' "$work/fleet.txt" && break
    kill -0 "$fleet_pid" 2>/dev/null || { echo "the simulated printers did not start" >&2; exit 1; }
    sleep 0.5
  done
  grep -q '^READY' "$work/fleet.txt" || { echo "the simulated printers were not ready in time" >&2; exit 1; }
}

# update PRINTERS: runs the update road against a fleet started here, leaves
# the peak RSS in KiB and the run's UPDATE line in $peak_kib and $update.
update() {
  local printers="$1"
  start_fleet "$printers"
  TESSFOLD_PRINTER_SIM="$PWD/scripts/bench-fleet-attach.sh" ZR_BENCH_FLEET_OUT="$work/fleet.txt" \
    ZR_BENCH_PRINTERS="$printers" \
    /usr/bin/time -v -o "$work/time.txt" "$build/bench/zr_bench_app" >"$work/update.txt" 2>&1 ||
    { cat "$work/update.txt" >&2; exit 1; }
  stop_fleet
  peak_kib=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt")
  update="$(grep '^UPDATE ' "$work/update.txt" || true)"
}
field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" <<<"$update"; }

printers="${ZR_BENCH_PRINTERS:-1000}"
update "$printers"
awk -v n="$printers" -v peak="$peak_kib" -v verified="$(field verified)" -v exact="$(field byte_exact)" \
    -v alive="$(field workers_alive)" -v seconds="$(field seconds)" 'BEGIN {
  mib = peak / 1024
  ok = (mib <= 64 && verified == n && exact == n) ? "ok" : "short"
  printf "update_%d_printers ratio=%.2f goal=1.00 %s  # peak RSS %.1f MiB of 64, verified %d, byte-exact %d, " \
         "%d workers alive at once, %.0f s\n", n, mib / 64, ok, mib, verified, exact, alive, seconds
}'

window_field() { sed -n "s/.* $2=\([0-9.]*\).*/\1/p" <<<"$1"; }
road_seconds="$(field seconds)"
# window PRINTERS: the windowed run's WINDOW line, against a fresh fleet.
window() {
  start_fleet "$1"
  scripts/bench-window.sh "$build" "$work/fleet.txt" "$work"
  stop_fleet
}
window 3 >"$work/window-small.txt"
window "$printers" >"$work/window-large.txt"
small="$(cat "$work/window-small.txt")"
large="$(cat "$work/window-large.txt")"
awk -v n="$printers" -v road="$road_seconds" -v wall="$(window_field "$large" wall)" \
    -v user="$(window_field "$large" user)" -v peak="$(window_field "$large" peak_kib)" \
    -v small="$(window_field "$small" peak_kib)" -v updated="$(window_field "$large" successful)" \
    -v exact="$(window_field "$large" byte_exact)" 'BEGIN {
  ratio = wall / road
  above = (peak - small) / 1024
  ok = (ratio <= 1.3 && above <= 45 && updated == n && exact == n) ? "ok" : "short"
  printf "window_update_%d_printers ratio=%.2f goal=1.30 %s  # wall %.0f s with windows (user CPU %.0f s), " \
         "%.0f s without; peak RSS %.1f MiB, %.1f MiB above 3 printers (goal 45), updated %d, byte-exact %d\n",
         n, ratio, ok, wall, user, road, peak / 1024, above, updated, exact
}'

if [ -n "${ZR_BENCH_LARGE_PRINTERS:-}" ]; then
  update "$ZR_BENCH_LARGE_PRINTERS"
  awk -v n="$ZR_BENCH_LARGE_PRINTERS" -v peak="$peak_kib" -v verified="$(field verified)" \
      -v exact="$(field byte_exact)" -v alive="$(field workers_alive)" -v seconds="$(field seconds)" 'BEGIN {
    printf "update road, %d printers: peak RSS %.1f MiB, verified %d, byte-exact %d, %d workers alive at once, " \
           "%.0f s (next target: 10000 printers in 256 MiB)\n", n, peak / 1024, verified, exact, alive, seconds
  }'
fi

if [ "$(system_folders)" != "$before" ]; then
  echo "the benchmarks changed /var/lib/QM or /var/cache/QM" >&2
  exit 1
fi
left="$(comm -13 <(echo "$temporaries_before") <(own_temporaries))"
if [ -n "$left" ]; then
  echo "the benchmarks left in /tmp:" >&2
  echo "$left" >&2
  exit 1
fi
