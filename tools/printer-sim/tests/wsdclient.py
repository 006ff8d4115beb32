"""A minimal WS-Discovery client for the tests; also runs as a script inside a namespace.

  python3 wsdclient.py probe GROUP_OR_ADDRESS PORT [IFACE]   prints the answers as JSON lines
                                                              (IPv4 or IPv6 group/address)
  python3 wsdclient.py listen PORT IFACE SECONDS              prints received Hello/Bye
"""

import json
import os
import socket
import struct
import sys
import time
import uuid
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, '..', '..', 'shared', 'constants.json')) as _f:
    _C = json.load(_f)
BASE = _C['schemaBase']
QMD = BASE + _C['discoveryVendorPath']
DD = BASE + '/schemas/imaging/con/dictionaries/1.0'
PWG = BASE + '/schemas/imaging/con/pwg/sm/1.0'
SOAP = 'http://www.w3.org/2003/05/soap-envelope'
WSA = 'http://schemas.xmlsoap.org/ws/2004/08/addressing'
WSD = 'http://schemas.xmlsoap.org/ws/2005/04/discovery'
GROUP = '239.255.255.250'


def probe_message(types=True, resolve_address=None):
    mid = 'uuid:%s' % uuid.uuid4()
    action = 'Resolve' if resolve_address else 'Probe'
    if resolve_address:
        body = ('<wsd:Resolve><wsa:EndpointReference><wsa:Address>%s</wsa:Address>'
                '</wsa:EndpointReference></wsd:Resolve>' % resolve_address)
    else:
        body = '<wsd:Probe>%s</wsd:Probe>' % ('<wsd:Types>x:qmDevice</wsd:Types>' if types else '')
    text = ('<?xml version="1.0" encoding="UTF-8"?>'
            '<SOAP-ENV:Envelope xmlns:SOAP-ENV="%s" xmlns:wsa="%s" xmlns:wsd="%s" xmlns:x="%s">'
            '<SOAP-ENV:Header>'
            '<wsa:MessageID SOAP-ENV:mustUnderstand="true">%s</wsa:MessageID>'
            '<wsa:ReplyTo SOAP-ENV:mustUnderstand="true"><wsa:Address>%s/role/anonymous'
            '</wsa:Address></wsa:ReplyTo>'
            '<wsa:To SOAP-ENV:mustUnderstand="true">urn:schemas-xmlsoap-org:ws:2005:04:discovery'
            '</wsa:To><wsa:Action SOAP-ENV:mustUnderstand="true">%s/%s</wsa:Action>'
            '</SOAP-ENV:Header><SOAP-ENV:Body>%s</SOAP-ENV:Body></SOAP-ENV:Envelope>'
            % (SOAP, WSA, WSD, QMD, mid, WSA, WSD, action, body))
    return mid, text.encode()


def read_answer(data):
    """The fields of a discovery answer the product reads."""
    root = ET.fromstring(data)
    head = root.find('{%s}Header' % SOAP)
    body = next(iter(root.find('{%s}Body' % SOAP)))
    out = {'action': head.findtext('{%s}Action' % WSA),
           'messageId': head.findtext('{%s}MessageID' % WSA),
           'relatesTo': head.findtext('{%s}RelatesTo' % WSA),
           'body': body.tag.split('}')[1], 'matches': []}
    for m in body.iter():
        if m.tag.rsplit('}', 1)[-1] not in ('ProbeMatch', 'ResolveMatch', 'Hello', 'Bye'):
            continue
        ext = m.find('{%s}VendorExtension' % QMD)
        rec = {'address': m.findtext('{%s}EndpointReference/{%s}Address' % (WSA, WSA)),
               'xaddrs': m.findtext('{%s}XAddrs' % WSD)}
        if ext is not None:
            for ns, name in ((DD, 'UUID'), (DD, 'IPv4Address'), (DD, 'Hostname'),
                             (DD, 'HardwareAddress'), (PWG, 'DeviceId'), (PWG, 'SerialNumber'),
                             (PWG, 'Services'), (PWG, 'AdapterType'), (DD, 'SimAddress')):
                rec[name] = ext.findtext('{%s}%s' % (ns, name))
            rec['IPv6'] = [i.text for i in ext.findall('{%s}IPv6Address/item' % DD)]
        out['matches'].append(rec)
    return out


def exchange(dest, port, message, wait=1.5, iface=None, copies=1):
    v6 = ':' in dest
    s = socket.socket(socket.AF_INET6 if v6 else socket.AF_INET, socket.SOCK_DGRAM)
    try:
        index = socket.if_nametoindex(iface) if iface else 0
        if v6 and iface:
            s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_MULTICAST_IF, struct.pack('@I', index))
        elif iface:
            mreqn = struct.pack('4s4si', socket.inet_aton('0.0.0.0'), socket.inet_aton('0.0.0.0'),
                                index)
            s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, mreqn)
        s.settimeout(0.2)
        for _ in range(copies):
            s.sendto(message, (dest, port, 0, index) if v6 else (dest, port))
        answers = []
        deadline = time.monotonic() + wait
        while time.monotonic() < deadline:
            try:
                data, addr = s.recvfrom(65536)
            except socket.timeout:
                continue
            answers.append((addr[0], data))
        return answers
    finally:
        s.close()


def listen(port, iface, seconds):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((GROUP, port))
    mreqn = struct.pack('4s4si', socket.inet_aton(GROUP), socket.inet_aton('0.0.0.0'),
                        socket.if_nametoindex(iface))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, mreqn)
    s.settimeout(0.2)
    print('LISTENING', flush=True)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            data, addr = s.recvfrom(65536)
        except socket.timeout:
            continue
        print(json.dumps({'from': addr[0], 'answer': read_answer(data)}), flush=True)


def main(argv):
    if argv[0] == 'probe':
        iface = argv[3] if len(argv) > 3 else None
        mid, msg = probe_message()
        for sender, data in exchange(argv[1], int(argv[2]), msg, wait=1.0, iface=iface):
            print(json.dumps({'from': sender, 'probe': mid, 'answer': read_answer(data)}))
    elif argv[0] == 'listen':
        listen(int(argv[1]), argv[2], float(argv[3]))


if __name__ == '__main__':
    main(sys.argv[1:])
