# Sourced by the scripts that start private servers (the tests, the demo).
#
#   private_network_run COMMAND [ARGUMENTS...]
#
# runs COMMAND in a network namespace of its own whose only interface is a
# loopback, brought up: a service of this machine on any loopback address or
# port (a web server on *:80, cupsd on localhost:631) cannot collide with the
# private servers, and nothing run there reaches the machine's network. Root
# makes the namespace directly; another user needs user namespaces, in which it
# is root of namespaces of its own. private_network_possible says whether one
# can be made here.

private_network_unshare() {
    if [ "$(id -u)" -eq 0 ]; then
        unshare --net "$@"
    else
        unshare --user --map-root-user --net "$@"
    fi
}

private_network_possible() {
    command -v unshare >/dev/null 2>&1 && command -v ip >/dev/null 2>&1 &&
        private_network_unshare ip link set lo up 2>/dev/null
}

private_network_run() {
    private_network_unshare sh -c 'ip link set lo up && exec "$@"' private-network "$@"
}
