#!/bin/sh
# A private CUPS server for tests: cupsd in the foreground with its own configuration in a
# temporary folder, listening only on a Unix socket in a private folder of its own under /tmp
# (a socket's path may be only 107 bytes long, however long TMPDIR is). It never reads or
# changes the machine's own CUPS (its configuration, state, spool and logs all live in the
# folder).
#
#   . tests/e2e/cups.sh
#   cups_start                          # CUPS_DIR, CUPS_PID, CUPS_SERVER (the socket; exported)
#   lpadmin -p Q -E -v socket://127.0.0.2:9100 -m raw
#   lp -d Q file
#   cups_stop                           # stops it by its pid and removes the folder
#
# CUPS_START_TIMEOUT (seconds, default 20) bounds the wait for the server to answer.
# Run as a script, "cups.sh serve DIR SOCKET" writes the configuration into DIR and replaces
# itself with cupsd listening on SOCKET (so the caller's child pid is cupsd's); the C++ fixture
# starts it that way.

cups_write_config() {
    _cups_dir=$1
    _cups_socket=$2
    mkdir -p "$_cups_dir/spool" "$_cups_dir/cache" "$_cups_dir/state" "$_cups_dir/log" \
        "$_cups_dir/out" || return 1
    chmod 0777 "$_cups_dir/out"  # backends write here as the "lp" user
    cat >"$_cups_dir/cupsd.conf" <<CONF
Listen $_cups_socket
LogLevel warn
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
    cat >"$_cups_dir/cups-files.conf" <<CONF
ServerRoot $_cups_dir
CacheDir $_cups_dir/cache
StateDir $_cups_dir/state
RequestRoot $_cups_dir/spool
TempDir $_cups_dir/spool
FileDevice Yes
Sandboxing Relaxed
ErrorLog $_cups_dir/log/error_log
AccessLog $_cups_dir/log/access_log
PageLog $_cups_dir/log/page_log
CONF
}

cups_start() {
    if [ -n "${CUPS_PID:-}" ]; then
        echo "cups_start: a server is already running (pid $CUPS_PID)" >&2
        return 1
    fi
    CUPS_DIR=$(mktemp -d "${TMPDIR:-/tmp}/cups.XXXXXX") || return 1
    CUPS_SOCKET_DIR=$(mktemp -d /tmp/cups-sock.XXXXXX) || { cups_stop; return 1; }
    CUPS_SERVER=$CUPS_SOCKET_DIR/cups.sock
    cups_write_config "$CUPS_DIR" "$CUPS_SERVER" || { cups_stop; return 1; }
    cupsd -f -c "$CUPS_DIR/cupsd.conf" -s "$CUPS_DIR/cups-files.conf" \
        >"$CUPS_DIR/log/stdout" 2>&1 &
    CUPS_PID=$!
    export CUPS_DIR CUPS_PID CUPS_SERVER
    _cups_waited=0
    _cups_limit=$(( ${CUPS_START_TIMEOUT:-20} * 10 ))
    until lpstat -r >/dev/null 2>&1; do
        if ! kill -0 "$CUPS_PID" 2>/dev/null || [ "$_cups_waited" -ge "$_cups_limit" ]; then
            echo "cups_start: cupsd did not answer" >&2
            cat "$CUPS_DIR/log/stdout" "$CUPS_DIR/log/error_log" >&2 2>/dev/null
            cups_stop
            return 1
        fi
        sleep 0.1
        _cups_waited=$((_cups_waited + 1))
    done
}

cups_stop() {
    if [ -n "${CUPS_PID:-}" ]; then
        kill -TERM "$CUPS_PID" 2>/dev/null || true
        _cups_waited=0
        while kill -0 "$CUPS_PID" 2>/dev/null && [ "$_cups_waited" -lt 100 ]; do
            sleep 0.1
            _cups_waited=$((_cups_waited + 1))
        done
        kill -KILL "$CUPS_PID" 2>/dev/null || true
        wait "$CUPS_PID" 2>/dev/null || true
    fi
    if [ -n "${CUPS_DIR:-}" ]; then rm -rf "$CUPS_DIR"; fi
    if [ -n "${CUPS_SOCKET_DIR:-}" ]; then rm -rf "$CUPS_SOCKET_DIR"; fi
    unset CUPS_PID CUPS_DIR CUPS_SERVER CUPS_SOCKET_DIR
    return 0
}

if [ "$(basename -- "$0")" = cups.sh ] && [ "${1:-}" = serve ]; then
    if [ -z "${2:-}" ] || [ -z "${3:-}" ]; then
        echo "usage: cups.sh serve DIR SOCKET" >&2
        exit 2
    fi
    cups_write_config "$2" "$3" || { echo "cups.sh: cannot write the configuration into $2" >&2; exit 1; }
    exec cupsd -f -c "$2/cupsd.conf" -s "$2/cups-files.conf"
fi
