"""Command line of the simulated printer fleet."""

import argparse
import asyncio
import json
import resource
import signal
import sys
import time

from .fleet import DEFAULT_PORTS, Fleet, default_addresses
from .printer import ConfigError


def parse_args(argv):
    ap = argparse.ArgumentParser(prog='printer-sim', description='Simulated printer fleet.')
    src = ap.add_mutually_exclusive_group()
    src.add_argument('--printers', type=int, metavar='N',
                     help='N default printers on 127.0.0.2, 127.0.0.3, ... (default 1)')
    src.add_argument('--fleet', metavar='FILE', help='fleet description (JSON)')
    ap.add_argument('--first-address', default='127.0.0.2',
                    help='first address of --printers (default 127.0.0.2)')
    ap.add_argument('--port-offset', type=int, default=0,
                    help='add this to every default port (to run without root)')
    for name, port in DEFAULT_PORTS.items():
        ap.add_argument('--%s-port' % name, type=int, default=None,
                        help='%s port (default %d + offset; 0 turns it off)' % (name, port))
    ap.add_argument('--control-port', type=int, default=0,
                    help='control port on 127.0.0.1 (default: any free port)')
    ap.add_argument('--multicast-interface', metavar='IFACE',
                    help='join and announce on the discovery group on IFACE; only inside a '
                         'network namespace of our own')
    return ap.parse_args(argv)


def load_configs(args):
    if args.fleet:
        with open(args.fleet, encoding='utf-8') as f:
            data = json.load(f)
        if isinstance(data, list):
            data = {'printers': data}
        defaults = data.get('defaults', {})
        printers = data.get('printers', [])
        if isinstance(printers, int):
            printers = [{} for _ in range(printers)]
        addresses = default_addresses(len(printers), data.get('firstAddress', args.first_address))
        out = []
        for i, p in enumerate(printers):
            cfg = dict(defaults)
            cfg.update(p)
            cfg.setdefault('address', addresses[i])
            out.append(cfg)
        return out
    n = args.printers if args.printers is not None else 1
    if n < 1:
        raise ConfigError('--printers needs at least 1')
    return [{'address': a} for a in default_addresses(n, args.first_address)]


def ports_from(args):
    ports = {}
    for name, port in DEFAULT_PORTS.items():
        value = getattr(args, '%s_port' % name)
        ports[name] = port + args.port_offset if value is None else value
    return ports


def raise_fd_limit(need):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < need:
        want = need if hard == resource.RLIM_INFINITY else min(need, hard)
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, want), hard))


async def run(args):
    started = time.monotonic()
    fleet = Fleet(load_configs(args), ports_from(args), args.multicast_interface,
                  args.control_port)
    raise_fd_limit(len(fleet.printers) * 16 + 256)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(sig, stop.set)
    try:
        await fleet.start()
        out = []
        for p in fleet.printers:
            ports = ' '.join('%s=%s' % (t, fleet.ports[t] if fleet._wants(p, t) else '-')
                             for t in DEFAULT_PORTS)
            out.append('PRINTER %d %s serial=%s %s' % (p.index, p.address, p.serial, ports))
        out.append('CONTROL %s:%d' % fleet.control_address)
        if fleet.cert_path:
            out.append('TLS-CERT %s' % fleet.cert_path)
        out.append('READY %d %.2fs' % (len(fleet.printers), time.monotonic() - started))
        sys.stdout.write('\n'.join(out) + '\n')
        sys.stdout.flush()
        await stop.wait()
    finally:
        await fleet.stop()
    return 0


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        return asyncio.run(run(args))
    except (ConfigError, OSError, RuntimeError, ValueError) as e:
        sys.stderr.write('printer-sim: %s\n' % e)
        return 2
