import http.client
import os
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wsdclient  # noqa: E402
from simfleet import RUN, FleetTestCase  # noqa: E402

PROBE_PATH = '/StableWSDiscoveryEndpoint/schemas-xmlsoap-org_ws_2005_04_discovery'
FLEET = {'printers': [{'serialNumber': 'SN-DISC-1', 'model': 'QM Sim 4000',
                       'services': 'Print9100 EWS KOVR', 'ipv6': ['fd00::2', 'fd00::3']},
                      {'serialNumber': 'SN-DISC-2'}]}


class DiscoveryTests(FleetTestCase):
    FLEET = FLEET

    def setUp(self):
        self.fleet.ctl('POST', '/printers/0/knobs', {'simAddress': None})

    def udp(self, message, i=0, wait=0.6):
        return wsdclient.exchange(self.fleet.address(i), self.fleet.port('wsd', i), message,
                                  wait=wait)

    def test_probe_gets_probe_matches_with_the_vendor_extension(self):
        mid, msg = wsdclient.probe_message()
        answers = self.udp(msg)
        self.assertGreaterEqual(len(answers), 1)
        self.assertEqual({a[0] for a in answers}, {self.fleet.address()})
        first = wsdclient.read_answer(answers[0][1])
        self.assertEqual(len({wsdclient.read_answer(a[1])['messageId'] for a in answers}), 1)
        self.assertEqual((first['body'], first['relatesTo']), ('ProbeMatches', mid))
        self.assertEqual(first['action'], wsdclient.WSD + '/ProbeMatches')
        m = first['matches'][0]
        _, details = self.fleet.ctl('GET', '/printers/0')
        self.assertEqual(m['UUID'], details['uuid'])
        self.assertEqual(m['address'], 'urn:uuid:' + details['uuid'])
        self.assertEqual(m['SerialNumber'], 'SN-DISC-1')
        self.assertEqual(m['IPv4Address'], self.fleet.address())
        self.assertEqual(m['IPv6'], ['fd00::2', 'fd00::3'])
        self.assertIn('MFG:QM;MDL:QM Sim 4000;', m['DeviceId'])
        self.assertEqual((m['Services'], m['AdapterType'], m['SimAddress']),
                         ('Print9100 EWS KOVR', 'Ethernet', None))

    def test_probe_for_another_type_is_not_answered(self):
        _, msg = wsdclient.probe_message()
        other = msg.replace(b'x:qmDevice', b'x:scanner')
        self.assertEqual(self.udp(other, wait=0.4), [])
        _, untyped = wsdclient.probe_message(types=False)
        self.assertTrue(self.udp(untyped))

    def test_resolve(self):
        _, details = self.fleet.ctl('GET', '/printers/1')
        mid, msg = wsdclient.probe_message(resolve_address='urn:uuid:' + details['uuid'])
        answer = wsdclient.read_answer(self.udp(msg, i=1)[0][1])
        self.assertEqual((answer['body'], answer['relatesTo']), ('ResolveMatches', mid))
        self.assertEqual(answer['matches'][0]['SerialNumber'], 'SN-DISC-2')
        self.assertTrue(answer['matches'][0]['xaddrs'])
        _, wrong = wsdclient.probe_message(resolve_address='urn:uuid:not-this-printer')
        self.assertEqual(self.udp(wrong, i=1, wait=0.4), [])

    def test_rogue_sim_address(self):
        self.fleet.ctl('POST', '/printers/0/knobs', {'simAddress': '../10.0.0.1'})
        _, msg = wsdclient.probe_message()
        m = wsdclient.read_answer(self.udp(msg)[0][1])['matches'][0]
        self.assertEqual(m['SimAddress'], '../10.0.0.1')

    def test_directed_probe_over_http(self):
        mid, msg = wsdclient.probe_message(types=False)
        conn = http.client.HTTPConnection(self.fleet.address(), self.fleet.port('probe'),
                                          timeout=5)
        conn.request('POST', PROBE_PATH, body=msg,
                     headers={'Content-Type': 'application/soap+xml; charset=utf-8'})
        r = conn.getresponse()
        body = r.read()
        conn.close()
        self.assertEqual(r.status, 200)
        self.assertTrue(r.getheader('Content-Type').startswith('application/soap+xml'))
        answer = wsdclient.read_answer(body)
        self.assertEqual((answer['relatesTo'], answer['matches'][0]['SerialNumber']),
                         (mid, 'SN-DISC-1'))
        status = self.fleet.http('GET', '/DevMgmt/DiscoveryTree.xml', transport='probe')[0]
        self.assertEqual(status, 404)

    def test_hello_and_bye_to_a_loopback_listener(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(('127.0.0.1', 0))
        s.settimeout(3)
        try:
            target = '127.0.0.1:%d' % s.getsockname()[1]
            for kind in ('hello', 'bye'):
                status, body = self.fleet.ctl('POST', '/printers/0/' + kind, {'target': target})
                self.assertEqual((status, body['sent']), (200, target))
                answer = wsdclient.read_answer(s.recvfrom(65536)[0])
                self.assertEqual(answer['body'], kind.capitalize())
                self.assertEqual(answer['matches'][0]['SerialNumber'], 'SN-DISC-1')
        finally:
            s.close()
        status, body = self.fleet.ctl('POST', '/printers/0/hello', {'target': '192.0.2.1:3702'})
        self.assertEqual(status, 400)
        status, body = self.fleet.ctl('POST', '/printers/0/hello', {})
        self.assertEqual(status, 400)

    def test_multicast_is_refused_in_the_machines_own_namespace(self):
        sys.path.insert(0, os.path.join(os.path.dirname(RUN)))
        from printersim.fleet import in_own_network_namespace
        if in_own_network_namespace():
            self.skipTest('already inside a network namespace of our own')
        r = subprocess.run([RUN, '--printers', '1', '--multicast-interface', 'lo'],
                           capture_output=True, timeout=20)
        self.assertEqual(r.returncode, 2)
        self.assertIn(b'network namespace', r.stderr)


if __name__ == '__main__':
    unittest.main()
