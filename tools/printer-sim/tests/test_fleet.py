import concurrent.futures
import os
import signal
import subprocess
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from simfleet import RUN, Fleet, claim_first_address  # noqa: E402


class FleetTests(unittest.TestCase):
    def test_two_hundred_printers_start_quickly_and_answer_together(self):
        t0 = time.monotonic()
        fleet = Fleet(printers=200)
        try:
            # The fleet's own time from start to READY (interpreter start-up excluded, which a
            # loaded build machine can stretch), and a looser bound on the whole launch.
            self.assertLess(float(fleet.ready_line.split()[2].rstrip('s')), 10)
            self.assertLess(time.monotonic() - t0, 20)
            addresses = [p['address'] for p in fleet.printers]
            self.assertEqual(len(set(addresses)), 200)
            self.assertEqual(addresses[0].rsplit('.', 1)[1], '2')

            def fetch(i):
                return fleet.http('GET', '/DevMgmt/ProductConfigDyn.xml', i=i)[2]

            with concurrent.futures.ThreadPoolExecutor(50) as pool:
                bodies = list(pool.map(fetch, range(200)))
            for p, body in zip(fleet.printers, bodies):
                self.assertIn(('<dd:SerialNumber>%s</dd:SerialNumber>' % p['serial']).encode(),
                              body)
        finally:
            fleet.stop()
        self.assertEqual(fleet.proc.returncode, 0)

    def test_sigint_stops_the_fleet_and_frees_its_ports(self):
        fleet = Fleet(printers=1)
        url = 'http://%s:%d/DevMgmt/DiscoveryTree.xml' % (fleet.address(), fleet.port('http'))
        self.assertEqual(urllib.request.urlopen(url, timeout=5).status, 200)
        fleet.proc.send_signal(signal.SIGINT)
        self.assertEqual(fleet.proc.wait(10), 0)
        fleet.stop()
        with self.assertRaises(OSError):
            urllib.request.urlopen(url, timeout=2)

    def test_bad_fleet_files_are_refused(self):
        cases = [({'printers': [{'address': '192.0.2.7'}]}, 'not a loopback address'),
                 ({'printers': [{'statuses': ['dozing']}]}, "'dozing' is not a known literal"),
                 ({'printers': [{'knobs': {'explode': True}}]}, "unknown knob 'explode'"),
                 ({'printers': [{'firmwareDownloadId': 'XYZ'}]}, 'hexBinary'),
                 ({'printers': [{'address': '127.0.0.9'}, {'address': '127.0.0.9'}]},
                  'used twice')]
        for fleet, message in cases:
            with self.subTest(fleet=fleet):
                with self.assertRaisesRegex(RuntimeError, message):
                    Fleet(fleet=fleet).stop()

    def test_ports_can_be_moved_and_turned_off(self):
        fleet = Fleet(printers=1, extra_args=['--port-offset', '30000', '--https-port', '0'])
        try:
            self.assertEqual(fleet.printers[0]['ports'],
                             {'http': 38080, 'raw': 39100, 'probe': 30080, 'wsd': 33702})
            self.assertEqual(fleet.http('GET', '/DevMgmt/DiscoveryTree.xml')[0], 200)
        finally:
            fleet.stop()


class LauncherTests(unittest.TestCase):
    def test_shell_helper_starts_and_stops_a_fleet(self):
        helper = os.path.join(os.path.dirname(RUN), '..', '..', 'tests', 'e2e', 'fleet.sh')
        offset = '' if os.geteuid() == 0 else '--port-offset 20000'
        first, claim = claim_first_address()
        script = (
            '. "%s"; fleet_start --printers 2 --first-address %s %s || exit 1; '
            'echo "$FLEET_ADDRESSES|$FLEET_FIRST|$FLEET_CONTROL"; pid=$FLEET_PID; fleet_stop; '
            'kill -0 $pid 2>/dev/null && echo alive || echo gone'
            % (helper, first, offset))
        try:
            out = subprocess.run(['bash', '-c', script], capture_output=True, timeout=40)
        finally:
            os.close(claim)
        lines = out.stdout.decode().splitlines()
        self.assertEqual(len(lines), 2, out.stderr)
        addresses, first, control = lines[0].split('|')
        self.assertEqual(len(addresses.split()), 2)
        self.assertEqual(first, addresses.split()[0])
        self.assertTrue(control.startswith('127.0.0.1:'))
        self.assertEqual(lines[1], 'gone')

    def test_help_describes_the_options(self):
        out = subprocess.run([RUN, '--help'], capture_output=True, timeout=20).stdout
        for option in (b'--printers', b'--fleet', b'--port-offset', b'--control-port',
                       b'--multicast-interface'):
            self.assertIn(option, out)


if __name__ == '__main__':
    unittest.main()
