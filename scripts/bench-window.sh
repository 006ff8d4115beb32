#!/usr/bin/env bash
# One run of the program with its windows under Xvfb against a running fleet
# of simulated printers that no run has updated yet (scripts/bench.sh): the
# automation waits for every printer in the main window, selects all,
# presses Update, confirms the summary and exits. The printers run outside
# the measured process, so the figures (/usr/bin/time) are the program's
# alone. Prints one line:
#
#   WINDOW printers=N successful=S byte_exact=E failed=F wall=SECONDS user=SECONDS sys=SECONDS peak_kib=KIB
#
# successful: rows the main window showed as "Update successful" when it
# closed; byte_exact: printers whose last upload is complete and has the
# file's SHA-256; failed: the printers the summary named as failed. After
# such a summary the window keeps Exit hidden, so once the summary is
# confirmed (or a minute after it) the script ends the program with SIGTERM,
# and successful counts the install log's successful updates. A run that
# fails otherwise ends the script with its status (128+N after signal N).
#
# Usage: bench-window.sh BUILD_DIR FLEET_OUT WORK_DIR
# FLEET_OUT: the fleet launcher's lines (PRINTER ..., CONTROL ..., READY);
# WORK_DIR: a private (0700) folder.
set -euo pipefail
trap 'echo "bench-window.sh: \"$BASH_COMMAND\" failed (exit $?)" >&2' ERR
cd "$(dirname "$0")/.."
build="$1"
fleet="$2"
work="$3"
for tool in xvfb-run /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/bootstrap.sh" >&2; exit 1; }
done

run="$work/window"
rm -rf "$run"
mkdir -m 0700 -p "$run"
# The program reads config.ini from the parent of its folder: the private run folder.
install="$run/install"
mkdir -m 0755 "$install"
cp "$build/Tessfold" "$build/TessfoldUI.so" "$install/"

printers="$(grep -c '^PRINTER ' "$fleet")"
control="$(awk '$1 == "CONTROL" { print $2 }' "$fleet")"

model="$(python3 -c 'import json, sys, urllib.request
print(json.load(urllib.request.urlopen("http://%s/printers/0" % sys.argv[1], timeout=30))["model"])' "$control")"
{
  echo "[ModelName]"
  echo "1=$model"
  echo "[DeviceInfo]"
  echo "UpdateFile=firmware.bin"
  echo "TimeOut=5"
} >"$install/Tessfold.ini"
awk 'BEGIN { print "[IPAddress]" } $1 == "PRINTER" { print ++n "=" $3 }' "$fleet" >"$install/printers.ini"
{ printf 'SIMFW-REVISION=BENCH.2\n'; head -c 1048576 /dev/urandom; } >"$install/firmware.bin"
digest="$(sha256sum "$install/firmware.bin" | cut -d' ' -f1)"
{
  echo "1000 wait-rows 1003 $printers"
  echo "1000 click 1002"
  echo "1000 wait-enabled 1005"
  echo "1000 click 1005"
  echo "message click ok"
  echo "1000 wait-enabled 1017"
  echo "1000 record"
  echo "1000 click 1017"
} >"$run/automation.txt"
mkdir -m 0700 "$run/runtime"

# Xvfb has no accessibility bus for GTK to look for. Nothing touches the
# machine's network, print queues or system folders.
(cd "$install" &&
  NO_AT_BRIDGE=1 TESSFOLD_DISCOVERY_INTERFACES=none TESSFOLD_SPOOLER=file TESSFOLD_SPOOLER_DIR="$run/spooler" \
    XDG_RUNTIME_DIR="$run/runtime" TESSFOLD_REGISTRY_DIR="$run/registry" TESSFOLD_DATA_DIR="$run/data" \
    TESSFOLD_UI_AUTOMATION="$run/automation.txt" TESSFOLD_UI_AUTOMATION_RECORD="$run/windows.txt" \
    exec timeout 1200 xvfb-run -a -s "-screen 0 1280x1024x24" \
    /usr/bin/time -v -o "$run/time.txt" ./Tessfold -c printers.ini >"$run/out.txt" 2>&1) &
runner=$!
# However the script ends, the run does not outlive it (timeout passes the
# signal on to the program, the X server and xvfb-run).
trap 'kill "$runner" 2>/dev/null || true' EXIT

# program_pid PID: the program's process below PID.
program_pid() {
  local child
  for child in $(pgrep -P "$1" || true); do
    if [ "$(cat "/proc/$child/comm" 2>/dev/null)" = Tessfold ]; then echo "$child"; return 0; fi
    program_pid "$child" && return 0
  done
  return 1
}
# The summary of a failed update: "message CAPTION|The update failed on N printer(s). ...".
failed=0
summary_at=""
stopped=""
while kill -0 "$runner" 2>/dev/null; do
  if [ -z "$summary_at" ]; then
    failed="$(sed -n 's/^message .*|The update failed on \([0-9]*\) printer.*/\1/p' "$run/windows.txt" 2>/dev/null |
      tail -n 1 || true)"
    failed="${failed:-0}"
    [ "$failed" -eq 0 ] || summary_at="$SECONDS"
  elif [ -z "$stopped" ]; then
    # Confirmed: a click done after the summary's line.
    if sed -n '/^message .*|The update failed on /,$p' "$run/windows.txt" 2>/dev/null | grep -q '^done click' ||
      [ $((SECONDS - summary_at)) -ge 60 ]; then
      pid="$(program_pid "$runner" || true)"
      if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; fi
      stopped=yes
    fi
  fi
  sleep 0.5
done
status=0
wait "$runner" || status=$?
# 199: the program's end on the SIGTERM sent above.
if [ "$status" -ne 0 ] && ! { [ -n "$stopped" ] && [ "$status" -eq 199 ]; }; then
  echo "the windowed run ended with $status:" >&2
  tail -n 20 "$run/out.txt" "$install/Tessfold.log" >&2 || true
  exit "$status"
fi

# The main window's rows after the summary, before Exit empties the list; a
# run ended by SIGTERM never records them: its install log's lines then.
if [ -z "$stopped" ]; then
  successful="$(awk '/^state 1000 / { state = 1; next } /^(state|closing|shown|closed) / { state = 0 }
    state && /^list 1003 / && /\|Update successful$/ { n++ } END { print n + 0 }' "$run/windows.txt")"
else
  successful="$(grep -ac '^Updating .*, Device update successful' "$install/Tessfold.log" || true)"
fi
exact="$(python3 - "$control" "$printers" "$digest" <<'EOF'
import json, sys, urllib.request
control, printers, digest = sys.argv[1], int(sys.argv[2]), sys.argv[3]
exact = 0
for i in range(printers):
    with urllib.request.urlopen('http://%s/printers/%d/uploads' % (control, i), timeout=30) as answer:
        uploads = json.load(answer)
    if uploads and uploads[-1].get('complete') and uploads[-1].get('sha256') == digest:
        exact += 1
print(exact)
EOF
)"
awk -v n="$printers" -v ok="$successful" -v exact="$exact" -v failed="$failed" -F': ' '
  /Elapsed \(wall clock\)/ { k = split($2, part, ":"); wall = 0; for (i = 1; i <= k; i++) wall = wall * 60 + part[i] }
  /User time/ { user = $2 } /System time/ { sys = $2 } /Maximum resident set size/ { peak = $2 }
  END { printf "WINDOW printers=%d successful=%d byte_exact=%d failed=%d wall=%.1f user=%.1f sys=%.1f peak_kib=%d\n",
               n, ok, exact, failed, wall, user, sys, peak }' "$run/time.txt"
rm -rf "$run"
