import base64
import hashlib
import os
import socket
import sys
import time
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from simfleet import Fleet, FleetTestCase  # noqa: E402

PATH = '/DevMgmt/ProductConfigDyn.xml'


def raw_exchange(address, port, request, timeout=5):
    """Send `request` bytes, read until the printer closes or goes quiet: (head, body, closed)."""
    data = b''
    closed = False
    with socket.create_connection((address, port), timeout=timeout) as s:
        s.sendall(request)
        s.settimeout(1.0)
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    closed = True
                    break
                data += chunk
        except socket.timeout:
            pass
        except ConnectionResetError:
            closed = True
    head, _, body = data.partition(b'\r\n\r\n')
    return head.decode('latin-1'), body, closed


def header(head, name):
    for line in head.split('\r\n')[1:]:
        k, _, v = line.partition(':')
        if k.strip().lower() == name.lower():
            return v.strip()
    return None


def md5(s):
    return hashlib.md5(s.encode()).hexdigest()


class FaultTests(FleetTestCase):
    PRINTERS = 2

    def setUp(self):
        knobs = self.fleet.ctl('GET', '/printers/0')[1]['knobs']
        self.fleet.ctl('POST', '/printers/0/knobs', {k: None for k in knobs})

    def knobs(self, **kv):
        status, _ = self.fleet.ctl('POST', '/printers/0/knobs', kv)
        self.assertEqual(status, 200)

    def get(self, path=PATH, extra=''):
        req = 'GET %s HTTP/1.1\r\nHOST: %s:%d\r\n%s\r\n' % (
            path, self.fleet.address(), self.fleet.port('http'), extra)
        return raw_exchange(self.fleet.address(), self.fleet.port('http'), req.encode())

    def test_unknown_knob_is_refused(self):
        status, body = self.fleet.ctl('POST', '/printers/0/knobs', {'flakyness': 3})
        self.assertEqual(status, 400)

    def test_503_for_the_next_n_requests(self):
        self.knobs(fail503=2)
        codes = [self.fleet.http('GET', PATH)[0] for _ in range(3)]
        self.assertEqual(codes, [503, 503, 200])

    def test_basic_authentication(self):
        self.knobs(auth={'scheme': 'basic', 'user': 'admin', 'password': 'pw'})
        status, headers, _ = self.fleet.http('GET', PATH)
        self.assertEqual((status, headers['www-authenticate'].split()[0]), (401, 'Basic'))
        for creds, expect in (('admin:pw', 200), ('admin:wrong', 401)):
            token = base64.b64encode(creds.encode()).decode()
            self.assertEqual(self.fleet.http('GET', PATH, headers={
                'Authorization': 'Basic ' + token})[0], expect)

    def test_digest_authentication_with_and_without_qop(self):
        for qop in ('auth', ''):
            with self.subTest(qop=qop):
                self.knobs(auth={'scheme': 'digest', 'user': 'u', 'password': 'p', 'qop': qop})
                status, headers, _ = self.fleet.http('GET', PATH)
                self.assertEqual(status, 401)
                chal = headers['www-authenticate']
                self.assertTrue(chal.startswith('Digest '))
                params = dict(item.strip().split('=', 1) for item in chal[7:].split(','))
                params = {k: v.strip('"') for k, v in params.items()}
                ha1 = md5('u:%s:p' % params['realm'])
                ha2 = md5('GET:' + PATH)
                if qop:
                    resp = md5('%s:%s:00000001:abc:auth:%s' % (ha1, params['nonce'], ha2))
                    extra = ', qop=auth, nc=00000001, cnonce="abc"'
                else:
                    resp = md5('%s:%s:%s' % (ha1, params['nonce'], ha2))
                    extra = ''
                value = ('Digest username="u", realm="%s", nonce="%s", uri="%s", algorithm=MD5'
                         '%s, response="%s", opaque="%s"' % (params['realm'], params['nonce'],
                                                              PATH, extra, resp, params['opaque']))
                self.assertEqual(self.fleet.http('GET', PATH,
                                                 headers={'Authorization': value})[0], 200)
                bad = value.replace(resp, '0' * 32)
                self.assertEqual(self.fleet.http('GET', PATH, headers={'Authorization': bad})[0],
                                 401)

    def test_redirect_to_the_moved_path(self):
        for status in (301, 307, 403):
            with self.subTest(status=status):
                self.knobs(redirect={'status': status})
                code, headers, _ = self.fleet.http('GET', PATH)
                self.assertEqual(code, status)
                location = headers['location']
                self.assertEqual(location, 'http://%s:%d/moved%s' % (
                    self.fleet.address(), self.fleet.port('http'), PATH))
                moved = '/' + location.split('/', 3)[3]
                self.assertEqual(self.fleet.http('GET', moved)[0], 200)

    def test_body_framings(self):
        plain = self.fleet.http('GET', PATH)[2]
        self.knobs(chunked=[PATH])
        head, body, _ = self.get()
        self.assertEqual(header(head, 'Transfer-Encoding'), 'chunked')
        self.assertIsNone(header(head, 'Content-Length'))
        self.assertTrue(body.endswith(b'0\r\n\r\n'))
        self.assertEqual(self.fleet.http('GET', PATH)[2], plain)
        self.assertEqual(self.get('/DevMgmt/ProductStatusDyn.xml')[0].count('chunked'), 0)

        self.knobs(chunked=None, unsized=True)
        head, body, closed = self.get()
        self.assertIsNone(header(head, 'Content-Length'))
        self.assertTrue(closed)
        self.assertEqual(body, plain)

        self.knobs(unsized=None, closeMidBody=True)
        head, body, closed = self.get()
        self.assertEqual(int(header(head, 'Content-Length')), len(plain))
        self.assertTrue(closed)
        self.assertEqual(body, plain[:len(plain) // 2])

        self.knobs(closeMidBody=None, hugeContentLength=True)
        head, body, closed = self.get()
        self.assertGreater(int(header(head, 'Content-Length')), 2 ** 32)
        self.assertEqual((body, closed), (plain, True))

    def test_malformed_and_wrong_root(self):
        self.knobs(malformedXml=True)
        with self.assertRaises(ET.ParseError):
            ET.fromstring(self.fleet.http('GET', PATH)[2])
        self.knobs(malformedXml=None, wrongRoot=[PATH])
        root = ET.fromstring(self.fleet.http('GET', PATH)[2])
        self.assertTrue(root.tag.endswith('}ProductStatusDyn'))
        tree = ET.fromstring(self.fleet.http('GET', '/DevMgmt/DiscoveryTree.xml')[2])
        self.assertTrue(tree.tag.endswith('}DiscoveryTree'))

    def test_stall_delays_the_answer(self):
        self.knobs(stallSeconds=0.5)
        t0 = time.monotonic()
        self.assertEqual(self.fleet.http('GET', PATH)[0], 200)
        self.assertGreaterEqual(time.monotonic() - t0, 0.5)

    def test_paced_answer_trickles_in_whole(self):
        plain = self.fleet.http('GET', PATH)[2]
        # Header and body at twice the body's length a second: over half a second.
        self.knobs(answerBytesPerSecond=2 * len(plain))
        t0 = time.monotonic()
        status, _, body = self.fleet.http('GET', PATH)
        self.assertEqual((status, body), (200, plain))
        self.assertGreaterEqual(time.monotonic() - t0, 0.5)

    def test_path_traversal_paths_are_announced_and_served_verbatim(self):
        self.knobs(pathTraversal=True)
        tree = ET.fromstring(self.fleet.http('GET', '/DevMgmt/DiscoveryTree.xml')[2])
        uris = [e.text for e in tree.iter() if e.tag.endswith('}ResourceURI')]
        self.assertTrue(uris and all('../' in u for u in uris), uris)
        head, body, _ = self.get(uris[0])
        self.assertIn(' 200 ', head.split('\r\n')[0])
        self.assertIn(b'ProductConfigDyn', body)

    def test_serial_with_dot_dot_from_fleet_file(self):
        fleet = Fleet(fleet={'printers': [{'serialNumber': '../../etc/passwd'}]})
        try:
            body = fleet.http('GET', PATH)[2]
            self.assertIn(b'<dd:SerialNumber>../../etc/passwd</dd:SerialNumber>', body)
            self.assertEqual(fleet.printers[0]['serial'], '../../etc/passwd')
        finally:
            fleet.stop()

    def test_expect_100_continue_is_answered_before_the_body(self):
        body = b'<x/>'
        with socket.create_connection((self.fleet.address(), self.fleet.port('http')), 5) as s:
            s.sendall(b'PUT /DevMgmt/ProductConfigDyn.xml HTTP/1.1\r\nHOST: x\r\n'
                      b'Expect: 100-continue\r\nContent-Length: 4\r\n\r\n')
            self.assertEqual(s.recv(100), b'HTTP/1.1 100 Continue\r\n\r\n')
            s.sendall(body)
            self.assertTrue(s.recv(100).startswith(b'HTTP/1.1 400 '))

    def test_keep_alive_serves_several_requests_on_one_connection(self):
        req = ('GET %s HTTP/1.1\r\nHOST: x\r\n\r\n' % PATH).encode()
        head, body, closed = raw_exchange(self.fleet.address(), self.fleet.port('http'), req * 3)
        self.assertEqual((head + body.decode()).count('HTTP/1.1 200 OK'), 3)
        self.assertFalse(closed)


if __name__ == '__main__':
    unittest.main()
