"""Starts a fleet for a test on loopback addresses of its own and stops it again."""

import fcntl
import http.client
import json
import os
import select
import signal
import subprocess
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUN = os.path.join(HERE, '..', 'run')
START_TIMEOUT = 15
# The machine locks of the C++ fixtures (tests/e2e/MachineLock.h): a block of loopback
# addresses 127.x.y.2-254 belongs to whoever holds "address-127.x.y.2".
LOCKS = '/tmp/tessfold-test-locks'
BLOCKS = 150 * 250  # 127.100.0 to 127.249.249


def claim_first_address():
    """The first address (127.x.y.2) of the first block that no other test on this machine
    holds, and the open lock file that holds it until closed (and in a fleet that inherits
    it, until that fleet ends too): fleets never share addresses and ports by chance, and the
    lock files are never more than the tests that ever held blocks at the same time."""
    try:
        os.mkdir(LOCKS, 0o1777)
        os.chmod(LOCKS, 0o1777)
    except FileExistsError:
        pass
    for n in range(BLOCKS):
        address = '127.%d.%d.2' % (100 + n % 150, n // 150)
        fd = os.open(os.path.join(LOCKS, 'address-' + address),
                     os.O_RDONLY | os.O_CREAT | os.O_CLOEXEC | os.O_NOFOLLOW, 0o444)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            os.close(fd)
            continue
        return address, fd
    raise RuntimeError('every loopback address block for simulated printers is taken')


class Fleet:
    def __init__(self, printers=None, fleet=None, extra_args=(), prefix=()):
        """`printers`: count of default printers; `fleet`: a fleet description (dict)."""
        self.tmp = None
        first, self.claim = claim_first_address()
        args = [RUN, '--first-address', first]
        if os.geteuid() != 0:
            args += ['--port-offset', '20000']
        if fleet is not None:
            fd, self.tmp = tempfile.mkstemp(suffix='.json')
            with os.fdopen(fd, 'w') as f:
                json.dump(fleet, f)
            args += ['--fleet', self.tmp]
        else:
            args += ['--printers', str(printers or 1)]
        self.proc = subprocess.Popen(list(prefix) + args + list(extra_args),
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     pass_fds=(self.claim,))
        self.printers = []
        self.control = None
        self.cert = None
        self._read_ready()

    def _read_ready(self):
        deadline = time.monotonic() + START_TIMEOUT
        buf = b''
        while time.monotonic() < deadline:
            r, _, _ = select.select([self.proc.stdout], [], [], 0.2)
            if r:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    break
                buf += chunk
                if b'\nREADY ' in b'\n' + buf and buf.endswith(b'\n'):
                    break
            elif self.proc.poll() is not None:
                break
        lines = buf.decode().splitlines()
        if not any(l.startswith('READY ') for l in lines):
            if self.proc.poll() is None:
                self.proc.kill()
            err = self.proc.stderr.read().decode()
            self.stop()
            raise RuntimeError('fleet did not start: %s' % err)
        for line in lines:
            f = line.split()
            if f[0] == 'PRINTER':
                ports = dict(x.split('=') for x in f[3:])
                self.printers.append({'index': int(f[1]), 'address': f[2],
                                      'serial': ports.pop('serial'),
                                      'ports': {k: int(v) for k, v in ports.items() if v != '-'}})
            elif f[0] == 'TLS-CERT':
                self.cert = f[1]
            elif f[0] == 'CONTROL':
                host, port = f[1].split(':')
                self.control = (host, int(port))
        self.ready_line = next(l for l in lines if l.startswith('READY '))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for s in (self.proc.stdout, self.proc.stderr):
            s.close()
        if self.tmp:
            os.unlink(self.tmp)
            self.tmp = None
        if self.claim is not None:
            os.close(self.claim)
            self.claim = None

    # ---- helpers ------------------------------------------------------------
    def address(self, i=0):
        return self.printers[i]['address']

    def port(self, transport, i=0):
        return self.printers[i]['ports'][transport]

    def http(self, method, path, i=0, body=None, headers=None, transport='http'):
        """One request to printer i: (status, headers dict lower-cased, body)."""
        if transport == 'https':
            import ssl
            ctx = ssl.create_default_context()
            ctx.check_hostname = False
            ctx.verify_mode = ssl.CERT_NONE
            conn = http.client.HTTPSConnection(self.address(i), self.port('https', i),
                                               timeout=10, context=ctx)
        else:
            conn = http.client.HTTPConnection(self.address(i), self.port(transport, i),
                                              timeout=10)
        try:
            conn.request(method, path, body=body, headers=headers or {})
            r = conn.getresponse()
            data = r.read()
            return r.status, {k.lower(): v for k, v in r.getheaders()}, data
        finally:
            conn.close()

    def ctl(self, method, path, body=None):
        conn = http.client.HTTPConnection(*self.control, timeout=10)
        try:
            conn.request(method, path, body=json.dumps(body) if body is not None else None)
            r = conn.getresponse()
            return r.status, json.loads(r.read() or b'null')
        finally:
            conn.close()


class FleetTestCase(unittest.TestCase):
    """A test class sharing one fleet: FLEET (a description) or PRINTERS (a count)."""

    FLEET = None
    PRINTERS = 1

    @classmethod
    def setUpClass(cls):
        cls.fleet = Fleet(printers=cls.PRINTERS, fleet=cls.FLEET)

    @classmethod
    def tearDownClass(cls):
        cls.fleet.stop()
