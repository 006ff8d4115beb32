"""Multicast discovery between two network namespaces of our own, joined by a veth pair.

Nothing is addressed from the machine's own namespace: the fleet runs in one namespace, the
probing client in the other, and both ends of the veth pair are created inside them.
"""

import ipaddress
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wsdclient  # noqa: E402
from simfleet import RUN  # noqa: E402

V4_NET = ipaddress.ip_network('198.18.0.0/24')
V6_NET = ipaddress.ip_network('fd5e:5e1d:0:1::/64')
SIM_V4, CLIENT_V4 = '198.18.0.2', '198.18.0.1'
SIM_V6, CLIENT_V6 = 'fd5e:5e1d:0:1::2', 'fd5e:5e1d:0:1::1'
CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'wsdclient.py')


def sh(*args, timeout=10, check=True):
    return subprocess.run(list(args), capture_output=True, timeout=timeout, check=check)


def overlapping_interface():
    """The first interface address of this namespace that overlaps our ranges, or None."""
    out = sh('ip', '-j', 'addr').stdout
    for link in json.loads(out or b'[]'):
        for a in link.get('addr_info', []):
            net = ipaddress.ip_interface('%s/%s' % (a['local'], a['prefixlen'])).network
            for ours in (V4_NET, V6_NET):
                if net.version == ours.version and net.overlaps(ours):
                    return '%s on %s' % (a['local'], link.get('ifname'))
    return None


class NamespaceDiscoveryTest(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0 or shutil.which('ip') is None:
            self.skipTest('network namespaces need root and the ip command')
        clash = overlapping_interface()
        if clash:
            self.skipTest('refusing to run: %s overlaps %s or %s' % (clash, V4_NET, V6_NET))
        tag = '%d' % (os.getpid() % 100000)
        self.sim_ns, self.client_ns = 'psim-s%s' % tag, 'psim-c%s' % tag
        self.sim_if, self.client_if = 'psv%s' % tag, 'pcv%s' % tag
        self.proc = None
        self.cleanups_ns = []
        try:
            for ns in (self.sim_ns, self.client_ns):
                sh('ip', 'netns', 'add', ns)
                self.cleanups_ns.append(ns)
        except (subprocess.CalledProcessError, OSError) as e:
            self.tearDown()
            self.skipTest('cannot make network namespaces: %s' % getattr(e, 'stderr', e))
        sh('ip', 'link', 'add', self.sim_if, 'netns', self.sim_ns, 'type', 'veth',
           'peer', 'name', self.client_if, 'netns', self.client_ns)
        for ns, ifname, v4, v6 in ((self.sim_ns, self.sim_if, SIM_V4, SIM_V6),
                                   (self.client_ns, self.client_if, CLIENT_V4, CLIENT_V6)):
            ex = ('ip', 'netns', 'exec', ns)
            sh(*ex, 'ip', 'link', 'set', 'lo', 'up')
            sh(*ex, 'ip', 'addr', 'add', '%s/24' % v4, 'dev', ifname)
            sh(*ex, 'ip', 'addr', 'add', '%s/64' % v6, 'dev', ifname, 'nodad')
            sh(*ex, 'ip', 'link', 'set', ifname, 'up')
        not_ready = self.wait_for_link(10)
        if not_ready:
            self.tearDown()
            self.skipTest('the veth pair did not come up within 10 s: %s' % not_ready)

    def link_not_ready(self, ns, ifname):
        """What is not ready yet on one veth end (operstate not up, a tentative address), or ''."""
        ex = ('ip', 'netns', 'exec', ns)
        state = sh(*ex, 'cat', '/sys/class/net/%s/operstate' % ifname, check=False).stdout
        state = state.decode().strip()
        if state != 'up':
            return '%s operstate %s' % (ifname, state or 'unknown')
        if b'inet' in sh(*ex, 'ip', '-o', 'addr', 'show', 'dev', ifname, 'tentative').stdout:
            return '%s has a tentative address' % ifname
        return ''

    def wait_for_link(self, seconds):
        """Right after "ip link set up" a veth end still reads down and its link-local address
        is tentative; polls both ends until ready or the deadline. What was not ready, or ''."""
        deadline = time.monotonic() + seconds
        while True:
            not_ready = (self.link_not_ready(self.sim_ns, self.sim_if)
                         or self.link_not_ready(self.client_ns, self.client_if))
            if not not_ready or time.monotonic() >= deadline:
                return not_ready
            time.sleep(0.02)

    def tearDown(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc is not None:
            self.proc.stdout.close()
            self.proc.stderr.close()
        for ns in reversed(self.cleanups_ns):
            sh('ip', 'netns', 'del', ns, check=False)
        self.cleanups_ns = []

    def start_fleet(self):
        fd, path = tempfile.mkstemp(suffix='.json')
        with os.fdopen(fd, 'w') as f:
            json.dump({'printers': [{'address': SIM_V4, 'serialNumber': 'NS-0001',
                                     'ipv6': [SIM_V6]}]}, f)
        self.addCleanup(os.unlink, path)
        self.proc = subprocess.Popen(['ip', 'netns', 'exec', self.sim_ns, sys.executable, RUN,
                                      '--fleet', path, '--multicast-interface', self.sim_if],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        lines = []
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            line = self.proc.stdout.readline().decode()
            if not line:
                break
            lines.append(line.split())
            if line.startswith('READY'):
                return {l[0]: l for l in lines}
        self.fail('fleet did not start: %s' % self.proc.stderr.read().decode())

    def in_client(self, *args, timeout=15):
        return sh('ip', 'netns', 'exec', self.client_ns, sys.executable, CLIENT, *args,
                  timeout=timeout)

    def test_multicast_probes_get_probe_matches_and_hello_reaches_the_group(self):
        ready = self.start_fleet()
        out = self.in_client('probe', wsdclient.GROUP, '3702', self.client_if).stdout.decode()
        answers = [json.loads(l) for l in out.splitlines() if l.strip()]
        self.assertTrue(answers, 'no ProbeMatches received')
        first = answers[0]
        self.assertEqual(first['from'], SIM_V4)
        self.assertEqual(first['answer']['body'], 'ProbeMatches')
        self.assertEqual(first['answer']['relatesTo'], first['probe'])
        match = first['answer']['matches'][0]
        self.assertEqual((match['SerialNumber'], match['IPv4Address'], match['IPv6']),
                         ('NS-0001', SIM_V4, [SIM_V6]))
        self.assertTrue(match['UUID'])

        out = self.in_client('probe', 'ff02::c', '3702', self.client_if).stdout.decode()
        answers6 = [json.loads(l) for l in out.splitlines() if l.strip()]
        self.assertTrue(answers6, 'no ProbeMatches received over IPv6')
        self.assertEqual(answers6[0]['from'], SIM_V6)
        self.assertEqual(answers6[0]['answer']['relatesTo'], answers6[0]['probe'])
        self.assertEqual(answers6[0]['answer']['matches'][0]['UUID'], match['UUID'])
        tree = sh('ip', 'netns', 'exec', self.client_ns, 'curl', '-sf', '-g',
                  'http://[%s]:8080/DevMgmt/DiscoveryTree.xml' % SIM_V6).stdout
        self.assertIn(b'DiscoveryTree', tree)

        listener = subprocess.Popen(['ip', 'netns', 'exec', self.client_ns, sys.executable,
                                     CLIENT, 'listen', '3702', self.client_if, '1.5'],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            self.assertEqual(listener.stdout.readline().strip(), b'LISTENING')
            control = ready['CONTROL'][1]
            sh('ip', 'netns', 'exec', self.sim_ns, 'curl', '-sf', '-X', 'POST',
               'http://%s/printers/0/hello' % control)
            heard = [json.loads(l) for l in listener.communicate(timeout=10)[0].splitlines()]
        finally:
            if listener.poll() is None:
                listener.kill()
                listener.communicate()
        hellos = [h for h in heard if h['answer']['body'] == 'Hello']
        self.assertTrue(hellos, heard)
        self.assertEqual(hellos[0]['from'], SIM_V4)
        self.assertEqual(hellos[0]['answer']['matches'][0]['SerialNumber'], 'NS-0001')


if __name__ == '__main__':
    unittest.main()
