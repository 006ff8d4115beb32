"""WS-Discovery on the printer side: Probe/Resolve answers, Hello and Bye, the UDP endpoints."""

import asyncio
import io
import random
import socket
import struct
import uuid as uuidlib
import xml.etree.ElementTree as ET

from .namespaces import (DISCOVERY, DIRECTED_PROBE_PATH, MULTICAST_GROUP_V4, MULTICAST_GROUP_V6,
                         PROBE_TYPE_LOCAL, WSA, WSA_ANONYMOUS, WSD, WSD_TO)
from .xmlout import E, T, document

ACTION = {name: WSD + '/' + name for name in
          ('Probe', 'ProbeMatches', 'Resolve', 'ResolveMatches', 'Hello', 'Bye')}
MAX_DATAGRAM = 65000


class Message:
    """The parts of a received SOAP message the printer looks at."""

    def __init__(self):
        self.message_id = None
        self.action = None
        self.body = None      # body element
        self.prefixes = {}    # prefix -> namespace URI, as declared anywhere in the message


def parse(data):
    if b'<!DOCTYPE' in data or b'<!ENTITY' in data:
        return None
    msg = Message()
    root = None
    try:
        for event, item in ET.iterparse(io.BytesIO(data), events=('start-ns', 'start')):
            if event == 'start-ns':
                msg.prefixes.setdefault(item[0], item[1])
            elif root is None:
                root = item
        # iterparse has built the whole tree by now.
    except ET.ParseError:
        return None
    if root is None or root.tag != '{%s}Envelope' % DISCOVERY['soap']:
        return None
    for child in root:
        if child.tag == '{%s}Header' % DISCOVERY['soap']:
            for h in child:
                if h.tag == '{%s}MessageID' % WSA:
                    msg.message_id = (h.text or '').strip()
                elif h.tag == '{%s}Action' % WSA:
                    msg.action = (h.text or '').strip()
        elif child.tag == '{%s}Body' % DISCOVERY['soap']:
            msg.body = next(iter(child), None)
    return msg


def _probe_matches_types(msg):
    """True when the Probe asks for no type or for the printer's device type."""
    types = msg.body.find('{%s}Types' % WSD)
    if types is None or not (types.text or '').strip():
        return True
    for qname in types.text.split():
        prefix, _, name = qname.rpartition(':')
        if name == PROBE_TYPE_LOCAL and msg.prefixes.get(prefix) == DISCOVERY['qmd']:
            return True
    return False


def _header(p, action, relates_to=None, to=WSA_ANONYMOUS):
    p.wsd_message_number += 1
    return E('soap:Header',
             T('wsa:MessageID', 'urn:uuid:%s' % uuidlib.uuid4()),
             T('wsa:RelatesTo', relates_to),
             T('wsa:To', to),
             T('wsa:Action', action),
             E('wsd:AppSequence', attrs={'InstanceId': p.wsd_instance,
                                         'MessageNumber': p.wsd_message_number}))


def vendor_extension(p):
    sim = p.knobs.get('simAddress')
    device_id = 'MFG:%s;MDL:%s;CMD:QMJ,QMP;CLS:PRINTER;DES:%s;SN:%s;' % (
        p.manufacturer, p.model, p.model, p.serial)
    return E('qmd:VendorExtension',
             T('dd:HardwareAddress', p.hardware_address),
             T('dd:UUID', p.uuid),
             T('dd:IPv4Address', p.knobs.get('reportIPv4', p.wsd_ipv4())),
             E('dd:IPv6Address', *[T('item', a) for a in p.knobs.get('reportIPv6', p.ipv6)]),
             T('dd:Hostname', p.hostname),
             T('pwg:DeviceId', device_id),
             T('pwg:SerialNumber', p.serial),
             T('pwg:Services', p.services),
             T('pwg:AdapterType', p.adapter_type),
             T('dd:SimAddress', sim))


def _endpoint(p):
    return E('wsa:EndpointReference', T('wsa:Address', 'urn:uuid:' + p.uuid))


def _xaddrs(p):
    port = p.ports.get('probe', 80)
    return 'http://%s:%d%s' % (p.address, port, DIRECTED_PROBE_PATH)


def _announcement(p, element, with_version=True):
    return E(element, _endpoint(p),
             T('wsd:Types', 'qmd:' + PROBE_TYPE_LOCAL),
             T('wsd:XAddrs', _xaddrs(p)),
             T('wsd:MetadataVersion', 1) if with_version else None,
             vendor_extension(p))


def _envelope(header, body):
    return document(E('soap:Envelope', header, E('soap:Body', body)), DISCOVERY)


def answer(p, data, directed=False):
    """The answer of printer `p` to a Probe or Resolve, or None when it does not answer."""
    msg = parse(data)
    if msg is None or msg.body is None or not msg.message_id:
        return None
    tag = msg.body.tag
    if tag == '{%s}Probe' % WSD:
        matches = [_announcement(p, 'wsd:ProbeMatch')] if _probe_matches_types(msg) else []
        if not matches and not directed:
            return None
        return _envelope(_header(p, ACTION['ProbeMatches'], msg.message_id),
                         E('wsd:ProbeMatches', *matches))
    if tag == '{%s}Resolve' % WSD and not directed:
        address = msg.body.find('{%s}EndpointReference/{%s}Address' % (WSA, WSA))
        if address is None or (address.text or '').strip() != 'urn:uuid:' + p.uuid:
            return None
        return _envelope(_header(p, ACTION['ResolveMatches'], msg.message_id),
                         E('wsd:ResolveMatches', _announcement(p, 'wsd:ResolveMatch')))
    return None


def announcement(p, kind):
    """A Hello or Bye of printer `p`."""
    body = _announcement(p, 'wsd:' + kind, with_version=(kind == 'Hello'))
    return _envelope(_header(p, ACTION[kind], to=WSD_TO), body)


# ---- UDP endpoints -----------------------------------------------------------

class PrinterUdp(asyncio.DatagramProtocol):
    """The printer's own UDP 3702 socket: unicast Probe/Resolve, and the sender of its answers."""

    def __init__(self, printer):
        self.p = printer
        self.transport = None

    def connection_made(self, transport):
        self.transport = transport

    def datagram_received(self, data, addr):
        self.p.record_request('wsd', 'UDP', '', [], data[:MAX_DATAGRAM], '%s:%d' % addr[:2])
        reply = answer(self.p, data)
        if reply is not None:
            asyncio.get_running_loop().create_task(self.send_repeated(reply, addr, 2))

    async def send_repeated(self, data, addr, copies):
        # SOAP-over-UDP: a short random delay, then the copies with a growing pause.
        delay = random.uniform(0.01, 0.1)
        for _ in range(copies):
            await asyncio.sleep(delay)
            delay = min(delay * 2, 0.5)
            try:
                self.transport.sendto(data, addr)
            except OSError:
                return


class GroupListener(asyncio.DatagramProtocol):
    """A multicast group socket of one interface; hands each datagram to every printer's
    socket of the same address family, which answers from the printer's own address."""

    def __init__(self, endpoints):
        self.endpoints = endpoints

    def datagram_received(self, data, addr):
        for ep in self.endpoints:
            ep.datagram_received(data, addr)


def group_socket(interface, port, family=socket.AF_INET):
    """A socket that receives the discovery group on `interface` only."""
    index = socket.if_nametoindex(interface)
    s = socket.socket(family, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if family == socket.AF_INET6:
        s.bind((MULTICAST_GROUP_V6, port, 0, index))
        mreq = socket.inet_pton(socket.AF_INET6, MULTICAST_GROUP_V6) + struct.pack('@I', index)
        s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_JOIN_GROUP, mreq)
    else:
        s.bind((MULTICAST_GROUP_V4, port))
        mreqn = struct.pack('4s4si', socket.inet_aton(MULTICAST_GROUP_V4),
                            socket.inet_aton('0.0.0.0'), index)
        s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, mreqn)
    s.setblocking(False)
    return s


def printer_socket(address, port, interface=None):
    """The printer's unicast discovery socket; with `interface`, also its multicast sender."""
    family = socket.AF_INET6 if ':' in address else socket.AF_INET
    s = socket.socket(family, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if family == socket.AF_INET6:
        s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        s.bind((address, port, 0, 0))
        if interface:
            s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_MULTICAST_IF,
                         struct.pack('@I', socket.if_nametoindex(interface)))
            s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_MULTICAST_HOPS, 1)
    else:
        s.bind((address, port))
        if interface:
            mreqn = struct.pack('4s4si', socket.inet_aton('0.0.0.0'), socket.inet_aton(address),
                                socket.if_nametoindex(interface))
            s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, mreqn)
            s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
    s.setblocking(False)
    return s


def group_destination(interface, port, family):
    if family == socket.AF_INET6:
        return (MULTICAST_GROUP_V6, port, 0, socket.if_nametoindex(interface))
    return (MULTICAST_GROUP_V4, port)
