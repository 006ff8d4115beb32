#!/usr/bin/env bash
# Builds the benchmarks (in a build folder of their own), runs them and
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
# A goal whose figures are missing, as a program that measures it failed or
# was killed, prints "NAME no figure: <why>" instead.
# Everything a run writes lies in one folder of the script's own (in TMPDIR,
# else /tmp), the benchmarks' temporary files too (TMPDIR points into it);
# the simulated printers take addresses the script gives them (127.250 and
# up), so no run takes the tests' address locks. The script removes the
# folder however it ends, except when it is itself killed with SIGKILL,
# which leaves it no moment to act: each run marks its folder with its
# process, and the next run removes the folders of runs that no longer run
# (even while a program such a run started still ends). A benchmark
# program that fails (or is killed) is named with its output, the others
# still run, and the script fails at the end naming every failure; so it
# does if a program left anything in its temporary folder (named, then
# removed) or in the system folders.
#
# ZR_BENCH_BUILD_DIR picks the build folder (default build/bench; with
# ZR_BENCH_NO_BUILD=1 its benchmarks are used as they are, unconfigured and
# unbuilt, as the tests do),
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

if [ -z "${ZR_BENCH_NO_BUILD:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZR_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target zr_bench_io zr_bench_configservice zr_bench_decode zr_bench_app Tessfold \
    TessfoldUI -- -j3 >/dev/null
fi

# Thousands of printers: four listeners each on the simulator's side, a
# connection each on the product's.
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

system_folders() { find /var/lib/QM /var/cache/QM 2>/dev/null | sort || true; }
before="$(system_folders)"
# started PID: the start time of a running process (empty once it has ended),
# which a reused pid does not share.
started() { awk '{ sub(/.*\) /, ""); print $20 }' "/proc/$1/stat" 2>/dev/null || true; }
for stale in "${TMPDIR:-/tmp}"/zr-bench.*; do
  # A folder without its mark yet is a run just starting.
  [ -d "$stale" ] && [ -O "$stale" ] && [ -f "$stale/owner" ] || continue
  read -r pid since <"$stale/owner" || true
  [ -n "${since:-}" ] && [ "$(started "$pid")" = "$since" ] && continue
  echo "bench.sh: removing $stale, left by a run that was killed" >&2
  rm -rf "$stale"
done
work="$(mktemp -d "${TMPDIR:-/tmp}/zr-bench.XXXXXX")"
echo "$$ $(started $$)" >"$work/owner"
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
# The benchmarks', the simulated printers' and xvfb-run's temporary files.
export TMPDIR="$work/tmp"
mkdir "$TMPDIR"
export TESSFOLD_DATA_DIR="$work/data" TESSFOLD_DISCOVERY_INTERFACES=none TESSFOLD_SPOOLER=file
mkdir -p "$TESSFOLD_DATA_DIR"
# The registry and spooler stores stay there too, never in HOME or the machine's CUPS.
export TESSFOLD_REGISTRY_DIR="$work/registry" TESSFOLD_SPOOLER=file TESSFOLD_SPOOLER_DIR="$work/spooler"

failed=()
# Why a step gave no figures, by its name.
declare -A why=()
# ending PROGRAM STATUS: how a program that failed ended.
ending() {
  if [ "$2" -gt 128 ]; then
    echo "$1 was killed (SIG$(kill -l "$(($2 - 128))" 2>/dev/null || echo "$(($2 - 128))"))"
  else
    echo "$1 failed (exit $2)"
  fi
}
# report_failure NAME PROGRAM STATUS OUTPUT: names a step that failed, with its
# output; the run goes on, and the script fails at the end.
report_failure() {
  why[$1]="$(ending "$2" "$3")"
  echo "$1: ${why[$1]}:" >&2
  cat "$4" >&2 2>/dev/null || true
  failed+=("$1 ($2)")
}
# no_figure GOAL STEP...: the goal's line when any of the steps it needs gave
# no figures, with why; false when they all did.
no_figure() {
  local step reasons=()
  for step in "${@:2}"; do
    if [ -n "${why[$step]:-}" ]; then reasons+=("${why[$step]}"); fi
  done
  [ "${#reasons[@]}" -gt 0 ] || return 1
  echo "$1 no figure: $(IFS=';'; echo "${reasons[*]}" | sed 's/;/; /g')"
}
# left_behind NAME: what the step left in TMPDIR, named and removed.
left_behind() {
  local left
  left="$(find "$TMPDIR" -mindepth 1 -maxdepth 1 2>/dev/null)"
  [ -n "$left" ] || return 0
  echo "$1 left in its temporary folder (removed):" >&2
  echo "$left" >&2
  find "$TMPDIR" -mindepth 1 -maxdepth 1 -exec rm -rf {} + 2>/dev/null || true
  [[ " ${failed[*]} " == *" $1 ("* ]] || failed+=("$1 (files left)")
}

# run NAME GOALS COMMAND...: the command's goal lines, and a line for each of
# the GOALS it gave no figure for.
run() {
  local status=0 goal
  "${@:3}" >"$work/$1.txt" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then report_failure "$1" "$(basename "$3")" "$status" "$work/$1.txt"; fi
  grep -E '^[a-z_0-9]+ ratio=' "$work/$1.txt" || true
  for goal in $2; do
    grep -q "^$goal ratio=" "$work/$1.txt" && continue
    if [ -z "${why[$1]:-}" ]; then
      why[$1]="$(basename "$3") printed none"
      failed+=("$1 ($(basename "$3"))")
    fi
    echo "$goal no figure: ${why[$1]}"
  done
  left_behind "$1"
}
# Each benchmark's simulated printers on addresses of its own, outside the
# blocks the tests claim (127.100 to 127.249) and the fleets below.
run io "stream_vs_socat_b2048 stream_vs_socat" "$build/bench/zr_bench_io"
ZR_BENCH_FIRST_ADDRESS=127.251.0.2 \
  run query "query_1_printers query_200_printers" "$build/bench/zr_bench_configservice"
ZR_BENCH_FIRST_ADDRESS=127.252.0.2 run decode decode_status_vs_libxml2 "$build/bench/zr_bench_decode"

# start_fleet PRINTERS: simulated printers outside the measured process
# tree, their launcher's lines in $work/fleet.txt; fails if they do not start.
start_fleet() {
  # 127.250 and up: outside the address blocks that tests claim (127.100 to 127.249).
  # Emptied first, so no READY of the last fleet is read before this one starts.
  : >"$work/fleet.txt"
  tools/printer-sim/run --printers "$1" --first-address 127.250.0.2 >"$work/fleet.txt" 2>"$work/fleet-errors.txt" &
  fleet_pid=$!
  for _ in $(seq 1 1200); do
    grep -q '^READY' "$work/fleet.txt" && return 0
    kill -0 "$fleet_pid" 2>/dev/null || break
    sleep 0.5
  done
  echo "the simulated printers ($1) did not start in time:" >&2
  cat "$work/fleet-errors.txt" >&2
  stop_fleet
  return 1
}

# update NAME PRINTERS: runs the update road against a fleet started here,
# leaves the peak RSS in KiB and the run's UPDATE line in $peak_kib and
# $update (both empty if it failed).
update() {
  local status=0
  peak_kib="" update=""
  if ! start_fleet "$2"; then
    why[$1]="the simulated printers did not start"
    failed+=("$1 (simulated printers)")
    return 0
  fi
  TESSFOLD_PRINTER_SIM="$PWD/scripts/bench-fleet-attach.sh" ZR_BENCH_FLEET_OUT="$work/fleet.txt" \
    ZR_BENCH_PRINTERS="$2" ZR_BENCH_FIRST_ADDRESS=127.250.0.2 \
    /usr/bin/time -v -o "$work/time.txt" "$build/bench/zr_bench_app" >"$work/update.txt" 2>&1 || status=$?
  stop_fleet
  if [ "$status" -ne 0 ]; then report_failure "$1" zr_bench_app "$status" "$work/update.txt"; fi
  left_behind "$1"
  [ "$status" -eq 0 ] || return 0
  peak_kib=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt")
  update="$(grep '^UPDATE ' "$work/update.txt" || true)"
  if [ -z "$update" ]; then
    why[$1]="zr_bench_app printed no UPDATE line"
    failed+=("$1 (zr_bench_app)")
  fi
}
field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" <<<"$update"; }

printers="${ZR_BENCH_PRINTERS:-1000}"
update update "$printers"
if ! no_figure "update_${printers}_printers" update; then
  awk -v n="$printers" -v peak="$peak_kib" -v verified="$(field verified)" -v exact="$(field byte_exact)" \
      -v alive="$(field workers_alive)" -v seconds="$(field seconds)" 'BEGIN {
    mib = peak / 1024
    ok = (mib <= 64 && verified == n && exact == n) ? "ok" : "short"
    printf "update_%d_printers ratio=%.2f goal=1.00 %s  # peak RSS %.1f MiB of 64, verified %d, byte-exact %d, " \
           "%d workers alive at once, %.0f s\n", n, mib / 64, ok, mib, verified, exact, alive, seconds
  }'
fi

window_field() { sed -n "s/.* $2=\([0-9.]*\).*/\1/p" <<<"$1"; }
road_seconds="$(field seconds)"
# window NAME PRINTERS: the windowed run's WINDOW line in $work/NAME.txt,
# against a fresh fleet; empty if it failed.
window() {
  local status=0
  : >"$work/$1.txt"
  if ! start_fleet "$2"; then
    why[$1]="the simulated printers did not start"
    failed+=("$1 (simulated printers)")
    return 0
  fi
  scripts/bench-window.sh "$build" "$work/fleet.txt" "$work" >"$work/$1.txt" 2>"$work/$1-errors.txt" || status=$?
  stop_fleet
  if [ "$status" -ne 0 ]; then
    report_failure "$1" "Tessfold (scripts/bench-window.sh)" "$status" "$work/$1-errors.txt"
    : >"$work/$1.txt"
  elif ! grep -q '^WINDOW ' "$work/$1.txt"; then
    why[$1]="scripts/bench-window.sh printed no WINDOW line"
    failed+=("$1 (scripts/bench-window.sh)")
  fi
  left_behind "$1"
}
window window_small 3
window window "$printers"
small="$(cat "$work/window_small.txt")"
large="$(cat "$work/window.txt")"
# The line compares with the update road's time and the 3-printer run's memory.
if ! no_figure "window_update_${printers}_printers" window update window_small; then
  awk -v n="$printers" -v road="$road_seconds" -v wall="$(window_field "$large" wall)" \
      -v user="$(window_field "$large" user)" -v peak="$(window_field "$large" peak_kib)" \
      -v small="$(window_field "$small" peak_kib)" -v updated="$(window_field "$large" successful)" \
      -v exact="$(window_field "$large" byte_exact)" -v failed="$(window_field "$large" failed)" \
      -v small_failed="$(window_field "$small" failed)" 'BEGIN {
    ratio = road > 0 ? wall / road : 0
    above = (peak - small) / 1024
    ok = (road > 0 && ratio <= 1.3 && above <= 45 && updated == n && exact == n && \
          failed == 0 && small_failed == 0) ? "ok" : "short"
    printf "window_update_%d_printers ratio=%.2f goal=1.30 %s  # wall %.0f s with windows (user CPU %.0f s), " \
           "%.0f s without; peak RSS %.1f MiB, %.1f MiB above 3 printers (goal 45), updated %d, byte-exact %d, " \
           "failed %d (%d of 3 in the 3-printer run)\n", n, ratio, ok, wall, user, road, peak / 1024, above,
           updated, exact, failed, small_failed
  }'
fi

if [ -n "${ZR_BENCH_LARGE_PRINTERS:-}" ]; then
  update update_large "$ZR_BENCH_LARGE_PRINTERS"
  if ! no_figure "update road, $ZR_BENCH_LARGE_PRINTERS printers:" update_large; then
    awk -v n="$ZR_BENCH_LARGE_PRINTERS" -v peak="$peak_kib" -v verified="$(field verified)" \
        -v exact="$(field byte_exact)" -v alive="$(field workers_alive)" -v seconds="$(field seconds)" 'BEGIN {
      printf "update road, %d printers: peak RSS %.1f MiB, verified %d, byte-exact %d, %d workers alive at once, " \
             "%.0f s (next target: 10000 printers in 256 MiB)\n", n, peak / 1024, verified, exact, alive, seconds
    }'
  fi
fi

if [ "$(system_folders)" != "$before" ]; then
  echo "the benchmarks changed /var/lib/QM or /var/cache/QM" >&2
  failed+=("system folders")
fi
if [ "${#failed[@]}" -gt 0 ]; then
  echo "bench.sh: failed: $(IFS=,; echo "${failed[*]}" | sed 's/,/, /g')" >&2
  exit 1
fi
