import hashlib
import os
import socket
import sys
import time
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from simfleet import FleetTestCase  # noqa: E402

MAPPED = b'mapped firmware image\n' * 1000
MAPPED_SHA = hashlib.sha256(MAPPED).hexdigest()
INSTALL = 0.6

FLEET = {'defaults': {'firmwareRevision': 'OLD_1', 'nextRevision': 'NEXT_2',
                      'installSeconds': INSTALL,
                      'firmwareMap': {MAPPED_SHA: {'revision': 'MAPPED_3', 'downloadId': 'BEEF'}}},
         'printers': 8}


def revision(fleet, i):
    body = fleet.http('GET', '/DevMgmt/ProductConfigDyn.xml', i=i)[2]
    for info in ET.fromstring(body):
        if info.tag.endswith('}ProductInformation'):
            return info.find('{*}Version/{*}Revision').text
    return None


def statuses(fleet, i):
    body = fleet.http('GET', '/DevMgmt/ProductStatusDyn.xml', i=i)[2]
    return [e.text for e in ET.fromstring(body).iter() if e.tag.endswith('}StatusCategory')]


def send(fleet, i, data):
    with socket.create_connection((fleet.address(i), fleet.port('raw', i)), timeout=10) as s:
        s.sendall(data)
        s.shutdown(socket.SHUT_WR)
        s.recv(1)


class FirmwareTests(FleetTestCase):
    FLEET = FLEET

    def test_upload_installs_the_configured_revision_after_the_busy_time(self):
        data = os.urandom(300000)
        cases = [  # printer, file, knobs, revision after install
            (0, data, {}, 'NEXT_2'),
            (1, MAPPED, {}, 'MAPPED_3'),
            (2, b'header\nSIMFW-REVISION=MARKED_4\n' + data, {}, 'MARKED_4'),
            (3, data, {'updateNeverTakes': True}, 'OLD_1'),
            (4, b'', {}, 'OLD_1'),
        ]
        for i, _, knobs, _ in cases:
            if knobs:
                self.fleet.ctl('POST', '/printers/%d/knobs' % i, knobs)
        started = time.monotonic()
        for i, blob, _, _ in cases:
            send(self.fleet, i, blob)
        for i, blob, _, _ in cases:
            self.assertEqual(revision(self.fleet, i), 'OLD_1')
            if blob:
                self.assertEqual(statuses(self.fleet, i), ['upgrading'])
        time.sleep(max(0.0, INSTALL + 0.1 - (time.monotonic() - started)))
        for i, blob, _, expected in cases:
            with self.subTest(printer=i):
                self.assertEqual(revision(self.fleet, i), expected)
                self.assertEqual(statuses(self.fleet, i), ['ready'])
                _, ups = self.fleet.ctl('GET', '/printers/%d/uploads' % i)
                self.assertEqual((ups[-1]['length'], ups[-1]['sha256'], ups[-1]['complete']),
                                 (len(blob), hashlib.sha256(blob).hexdigest(), True))
        _, details = self.fleet.ctl('GET', '/printers/1')
        self.assertEqual(details['firmwareDownloadId'], 'BEEF')

    def test_connection_closed_mid_upload_installs_nothing(self):
        self.fleet.ctl('POST', '/printers/5/knobs', {'closeMidUpload': 1000})
        with self.assertRaises(OSError):
            with socket.create_connection((self.fleet.address(5), self.fleet.port('raw', 5)),
                                          timeout=5) as s:
                for _ in range(200):
                    s.sendall(b'x' * 65536)
        time.sleep(0.2)
        _, ups = self.fleet.ctl('GET', '/printers/5/uploads')
        self.assertEqual((ups[-1]['length'], ups[-1]['complete'], ups[-1]['installs']),
                         (1000, False, None))
        self.assertEqual(statuses(self.fleet, 5), ['ready'])

    def test_talk_back_comes_at_connect_and_after_every_256_kib(self):
        talk = 'STATUS 10001 READY\r\n'
        self.fleet.ctl('POST', '/printers/6/knobs', {'rawTalkBack': talk})
        data = os.urandom(600 * 1024)
        heard = b''
        with socket.create_connection((self.fleet.address(6), self.fleet.port('raw', 6)), timeout=10) as s:
            s.sendall(data)
            s.shutdown(socket.SHUT_WR)
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    break
                heard += chunk
        self.assertEqual(heard, talk.encode() * 3)  # at connect, after 256 KiB and after 512 KiB
        _, ups = self.fleet.ctl('GET', '/printers/6/uploads')
        self.assertEqual((ups[-1]['length'], ups[-1]['sha256'], ups[-1]['complete']),
                         (len(data), hashlib.sha256(data).hexdigest(), True))

    def test_a_paced_printer_reads_at_its_pace_and_gets_the_whole_file(self):
        self.fleet.ctl('POST', '/printers/7/knobs', {'uploadBytesPerSecond': 100000})
        data = os.urandom(300000)
        started = time.monotonic()
        send(self.fleet, 7, data)  # returns once the printer has read the end
        self.assertGreaterEqual(time.monotonic() - started, 2.5)
        _, ups = self.fleet.ctl('GET', '/printers/7/uploads')
        self.assertEqual((ups[-1]['length'], ups[-1]['sha256'], ups[-1]['complete']),
                         (len(data), hashlib.sha256(data).hexdigest(), True))


if __name__ == '__main__':
    unittest.main()
