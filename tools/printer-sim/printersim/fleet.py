"""A fleet: builds the printers, binds every listener, serves them all from one event loop."""

import asyncio
import ipaddress
import os
import shutil
import socket
import ssl
import tempfile

from . import wsd
from .control import Control
from .kovr import PrinterHttp
from .printer import ConfigError, Printer
from .raw import serve_raw
from .webserver import serve_connection

DEFAULT_PORTS = {'http': 8080, 'https': 443, 'raw': 9100, 'probe': 80, 'wsd': 3702}


def in_own_network_namespace():
    """True when this process runs in a named network namespace (made with `ip netns add`)
    or, where pid 1 is visible, in one other than pid 1's."""
    try:
        me = os.stat('/proc/self/ns/net')
    except OSError:
        return False
    for folder in ('/run/netns', '/var/run/netns'):
        try:
            names = os.listdir(folder)
        except OSError:
            continue
        for name in names:
            try:
                st = os.stat(os.path.join(folder, name))
            except OSError:
                continue
            if (st.st_dev, st.st_ino) == (me.st_dev, me.st_ino):
                return True
    try:
        return os.stat('/proc/1/ns/net').st_ino != me.st_ino
    except OSError:
        return False


def default_addresses(count, first='127.0.0.2'):
    out = []
    ip = ipaddress.IPv4Address(first)
    while len(out) < count:
        if ip.packed[3] not in (0, 255):
            out.append(str(ip))
        ip += 1
    return out


def check_address(address, own_namespace):
    try:
        ip = ipaddress.IPv4Address(address)
    except ValueError:
        raise ConfigError('printer address %r is not an IPv4 address' % address)
    if not ip.is_loopback and not own_namespace:
        raise ConfigError('printer address %s is not a loopback address; other addresses are '
                          'only allowed inside a network namespace of our own' % address)


class Fleet:
    def __init__(self, configs, ports, multicast_interface=None, control_port=0):
        own_ns = in_own_network_namespace()
        if multicast_interface and not own_ns:
            raise ConfigError('--multicast-interface is only allowed inside a network namespace '
                              'of our own, never on the machine\'s own interfaces')
        self.ports = ports
        self.multicast_interface = multicast_interface
        self.control_port = control_port
        seen = set()
        self.printers = []
        for i, cfg in enumerate(configs):
            check_address(cfg['address'], own_ns)
            if cfg['address'] in seen:
                raise ConfigError('address %s used twice' % cfg['address'])
            seen.add(cfg['address'])
            self.printers.append(Printer(i, cfg, ports))
        # Inside our own namespace the printers also serve their IPv6 addresses.
        self.ipv6 = bool(multicast_interface)
        self.servers = []
        self.udp = {}     # printer index -> IPv4 discovery endpoint
        self.udp6 = {}    # printer index -> IPv6 discovery endpoint
        self.group_transports = []
        self.cert_path = None
        self.tempdir = None
        self.control_address = None

    async def _tls_context(self):
        self.tempdir = tempfile.mkdtemp(prefix='printer-sim-')
        key = os.path.join(self.tempdir, 'key.pem')
        cert = self.cert_path = os.path.join(self.tempdir, 'cert.pem')
        san = ','.join('IP:' + p.address for p in self.printers[:500])
        proc = await asyncio.create_subprocess_exec(
            'openssl', 'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1',
            '-nodes', '-keyout', key, '-out', cert, '-days', '7', '-subj', '/CN=printer-sim',
            '-addext', 'subjectAltName=' + san,
            stdout=asyncio.subprocess.DEVNULL, stderr=asyncio.subprocess.PIPE)
        _, err = await proc.communicate()
        if proc.returncode != 0:
            raise RuntimeError('openssl failed: ' + err.decode(errors='replace'))
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(cert, key)
        return ctx

    def _wants(self, p, transport):
        return self.ports.get(transport) and p.transports.get(transport, True)

    async def start(self):
        loop = asyncio.get_running_loop()
        tls = None
        if any(self._wants(p, 'https') for p in self.printers):
            tls = await self._tls_context()
        jobs = []
        for p in self.printers:
            hosts = [p.address] + (p.ipv6 if self.ipv6 else [])
            for transport, scheme in (('http', 'http'), ('https', 'https'), ('probe', 'http')):
                if self._wants(p, transport):
                    port = self.ports[transport]
                    handler = PrinterHttp(p, transport, scheme, port)
                    jobs.append(asyncio.start_server(
                        lambda r, w, h=handler: serve_connection(r, w, h), hosts, port,
                        ssl=tls if transport == 'https' else None, backlog=64,
                        reuse_address=True))
            if self._wants(p, 'raw'):
                jobs.append(asyncio.start_server(
                    lambda r, w, p=p: serve_raw(p, r, w), hosts, self.ports['raw'],
                    backlog=64, reuse_address=True))
        self.servers = list(await asyncio.gather(*jobs))
        for p in self.printers:
            if not self._wants(p, 'wsd'):
                continue
            for table, address in ((self.udp, p.address),
                                   (self.udp6, p.ipv6[0] if self.ipv6 and p.ipv6 else None)):
                if address is None:
                    continue
                sock = wsd.printer_socket(address, self.ports['wsd'], self.multicast_interface)
                _, proto = await loop.create_datagram_endpoint(lambda p=p: wsd.PrinterUdp(p),
                                                               sock=sock)
                table[p.index] = proto
        for family, table in ((socket.AF_INET, self.udp), (socket.AF_INET6, self.udp6)):
            if self.multicast_interface and table:
                sock = wsd.group_socket(self.multicast_interface, self.ports['wsd'], family)
                transport, _ = await loop.create_datagram_endpoint(
                    lambda t=table: wsd.GroupListener(list(t.values())), sock=sock)
                self.group_transports.append(transport)
        control = Control(self)
        server = await asyncio.start_server(lambda r, w: serve_connection(r, w, control),
                                            '127.0.0.1', self.control_port)
        self.servers.append(server)
        self.control_address = server.sockets[0].getsockname()[:2]

    async def announce(self, p, kind, target=None):
        """Send a Hello or Bye: to a loopback `target`, or to the groups on the namespace's link."""
        proto = self.udp.get(p.index)
        if proto is None:
            raise ConfigError('printer %s has no discovery socket' % p.address)
        message = wsd.announcement(p, kind)
        if target:
            host, _, port = str(target).rpartition(':')
            if not ipaddress.IPv4Address(host).is_loopback:
                raise ConfigError('Hello/Bye targets must be loopback addresses')
            await proto.send_repeated(message, (host, int(port)), 1)
            return '%s:%d' % (host, int(port))
        if not self.multicast_interface:
            raise ConfigError('no target given and no multicast interface configured')
        sent = []
        for family, endpoint in ((socket.AF_INET, proto),
                                 (socket.AF_INET6, self.udp6.get(p.index))):
            if endpoint is not None:
                dest = wsd.group_destination(self.multicast_interface, self.ports['wsd'], family)
                await endpoint.send_repeated(message, dest, 1)
                sent.append(('%s:%d' if family == socket.AF_INET else '[%s]:%d') % dest[:2])
        return ' '.join(sent)

    async def stop(self):
        for s in self.servers:
            s.close()
        for proto in list(self.udp.values()) + list(self.udp6.values()):
            if proto.transport:
                proto.transport.close()
        for transport in self.group_transports:
            transport.close()
        if self.tempdir:
            shutil.rmtree(self.tempdir, ignore_errors=True)
