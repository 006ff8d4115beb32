"""scripts/bench.sh and scripts/bench-window.sh as they end when a benchmark fails: a benchmark
program killed with SIGKILL, a printer whose update fails in the windowed run. Runs the
benchmarks of the build folder ZR_BENCH_BUILD_DIR against 3 simulated printers on the standard
ports (root, in the network namespace scripts/test.sh makes)."""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
sys.path.insert(0, os.path.join(ROOT, 'tools', 'printer-sim', 'tests'))
from simfleet import claim_first_address  # noqa: E402

PROGRAMS = ('zr_bench_io', 'zr_bench_configservice', 'zr_bench_decode', 'zr_bench_app', 'Tessfold')
NAMES = {p[:15]: p for p in PROGRAMS}
# The programs that start simulated printers (a child process) once they have their addresses.
WITH_PRINTERS = ('zr_bench_configservice', 'zr_bench_decode', 'zr_bench_app')
# Each goal's line, by the program that measures it (Tessfold: the windowed run).
GOALS = {'stream_vs_socat_b2048': 'zr_bench_io', 'stream_vs_socat': 'zr_bench_io',
         'query_1_printers': 'zr_bench_configservice', 'query_200_printers': 'zr_bench_configservice',
         'decode_status_vs_libxml2': 'zr_bench_decode', 'update_3_printers': 'zr_bench_app',
         'window_update_3_printers': 'Tessfold'}
# The tests' machine-wide address locks (tests/e2e/MachineLock.h).
LOCKS = '/tmp/tessfold-test-locks/'
# A bound for a run that hangs, so that it fails rather than waits for ctest's time-out.
RUN_BOUND = 240


def processes():
    """{pid: (parent pid, name)} of every process."""
    out = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index('(') + 1:stat.rindex(')')]
        out[int(entry)] = (int(stat[stat.rindex(')') + 2:].split()[1]), name)
    return out


def descendants(root, table):
    """The pids below `root` with their names."""
    children = {}
    for pid, (parent, _) in table.items():
        children.setdefault(parent, []).append(pid)
    found, todo = {}, list(children.get(root, []))
    while todo:
        pid = todo.pop()
        found[pid] = table[pid][1]
        todo.extend(children.get(pid, []))
    return found


def temporaries(folder, depth=3):
    """The entries named zr-bench-* (a benchmark's own) in `folder`, down to `depth` levels."""
    found = set()
    try:
        entries = list(os.scandir(folder))
    except OSError:
        return found
    for entry in entries:
        if entry.name.startswith('zr-bench-'):
            found.add(entry.path)
        if depth > 1 and entry.is_dir(follow_symlinks=False):
            found |= temporaries(entry.path, depth - 1)
    return found


def using(folder):
    """The processes whose TMPDIR is `folder` or lies below it."""
    out = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/environ' % entry, 'rb') as f:
                variables = f.read().split(b'\0')
        except OSError:
            continue
        for variable in variables:
            if variable.startswith(b'TMPDIR=') and variable[7:].decode(errors='replace').startswith(folder):
                out.append(int(entry))
    return out


def open_files(pid):
    """The paths a process holds open."""
    out = []
    try:
        for fd in os.listdir('/proc/%d/fd' % pid):
            try:
                out.append(os.readlink('/proc/%d/fd/%s' % (pid, fd)))
            except OSError:
                pass
    except OSError:
        pass
    return out


def started(pid):
    """The start time of a process (field 22 of its stat), as bench.sh marks its folder with."""
    with open('/proc/%d/stat' % pid) as f:
        stat = f.read()
    return stat[stat.rindex(')') + 2:].split()[19]


def session(sid, table):
    """The pids of the session `sid` (what a run started, also in groups of their own)."""
    out = set()
    for pid in table:
        try:
            with open('/proc/%d/stat' % pid) as f:
                stat = f.read()
        except OSError:
            continue
        if int(stat[stat.rindex(')') + 2:].split()[3]) == sid:
            out.add(pid)
    return out


def stop_group(proc, grace=15):
    """Ends a run started in a session of its own, with everything it started (timeout, for one,
    puts what it runs in a group of its own). A SIGTERM first, so the scripts' traps end their
    runs and Xvfb removes its lock files in /tmp; then SIGKILL for whatever is left."""
    def left():
        table = processes()
        return (set(descendants(proc.pid, table)) | session(proc.pid, table)) - {proc.pid}

    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            pass
    deadline = time.monotonic() + grace
    while left() and time.monotonic() < deadline and proc.poll() is not None:
        time.sleep(0.1)
    # A process forked while others are killed is found on the next round.
    for _ in range(100):
        pids = left() | ({proc.pid} if proc.poll() is None else set())
        if not pids:
            break
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.05)
    proc.wait()


def tail(path, lines=40):
    """The last lines of a file, for a failure's message."""
    try:
        with open(path, errors='replace') as f:
            return '--- %s:\n%s' % (path, ''.join(f.readlines()[-lines:]))
    except OSError as e:
        return '--- %s: %s\n' % (path, e.strerror)


class BenchScriptTest(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            if os.environ.get('CI'):
                self.fail('the benchmarks need root (simulated printers on the standard ports)')
            self.skipTest('the benchmarks need root (simulated printers on the standard ports)')
        self.build = os.environ.get('ZR_BENCH_BUILD_DIR', '')
        missing = [p for p in PROGRAMS[:4] if not os.access(os.path.join(self.build, 'bench', p), os.X_OK)]
        if missing:
            self.fail('ZR_BENCH_BUILD_DIR (%r) lacks %s: build with -DZR_BUILD_BENCH=ON'
                      % (self.build, ', '.join(missing)))
        # The scripts' TMPDIR, which they must leave empty, and the test's own files.
        self.tmp = tempfile.mkdtemp(prefix='zr-bench-test-')
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.own = tempfile.mkdtemp(prefix='zr-bench-test-files-')
        self.addCleanup(shutil.rmtree, self.own, True)
        self.env = dict(os.environ, TMPDIR=self.tmp, ZR_BENCH_BUILD_DIR=self.build, ZR_BENCH_NO_BUILD='1',
                        ZR_BENCH_PRINTERS='3')

    def assertNothingLeft(self, in_tmp):
        self.assertEqual([], os.listdir(self.tmp), 'left in the scripts\' TMPDIR')
        self.assertEqual([], sorted(p for p in in_tmp if os.path.lexists(p)), 'left in /tmp')
        # A process of the run that outlives it (a simulated printer on its way out is given time).
        deadline = time.monotonic() + 30
        while using(self.tmp) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual([], using(self.tmp), 'processes of the run still running')

    def test_each_benchmark_program_killed_is_named_and_leaves_nothing(self):
        """Each program is killed with SIGKILL once it has made its temporary file or folder and
        started its simulated printers (the windowed program, at once): the script runs the
        others, prints each goal as without a figure, names every program at its end and fails,
        and leaves nothing in /tmp or its TMPDIR, and no process running. No program holds one
        of the tests' address locks, which lie outside the run's folder."""
        in_tmp_before = temporaries('/tmp', 1)
        out, err = (open(os.path.join(self.own, name), 'w+') for name in ('out.txt', 'err.txt'))
        self.addCleanup(out.close)
        self.addCleanup(err.close)
        proc = subprocess.Popen([os.path.join(ROOT, 'scripts', 'bench.sh')], env=self.env, stdout=out,
                                stderr=err, start_new_session=True)
        self.addCleanup(stop_group, proc)
        killed = []          # (pid, name)
        in_tmp = set()       # what the run made in /tmp
        locks = []           # (name, lock file) held by a program
        deadline = time.monotonic() + RUN_BOUND
        while proc.poll() is None and time.monotonic() < deadline:
            # The programs run one after the other: what is there is the running one's.
            new_in_tmp = temporaries('/tmp', 1) - in_tmp_before
            in_tmp |= new_in_tmp
            made = bool(new_in_tmp | temporaries(self.tmp))
            table = processes()
            parents = {parent for parent, _ in table.values()}
            for pid, name in descendants(proc.pid, table).items():
                # The kernel keeps 15 bytes of a name; a program's own children are not it.
                if name not in NAMES or table.get(table[pid][0], (0, ''))[1] == name or \
                        any(pid == k for k, _ in killed):
                    continue
                if name == 'Tessfold' or (made and (NAMES[name] not in WITH_PRINTERS or pid in parents)):
                    locks += [(NAMES[name], path) for path in open_files(pid) if path.startswith(LOCKS)]
                    try:
                        os.kill(pid, signal.SIGKILL)
                        killed.append((pid, NAMES[name]))
                    except ProcessLookupError:
                        pass
            time.sleep(0.01)
        self.assertIsNotNone(proc.poll(), 'bench.sh still running after %d s' % RUN_BOUND)
        self.assertNothingLeft(in_tmp)
        err.seek(0)
        errors = err.read()
        self.assertNotEqual(0, proc.returncode, errors)
        last = errors.strip().splitlines()[-1] if errors.strip() else ''
        for name in PROGRAMS:
            self.assertIn(name, [n for _, n in killed], 'never ran: ' + errors)
            self.assertIn(name, last, 'the last line names every failure: ' + errors)
        self.assertEqual([], locks)
        out.seek(0)
        lines = out.read().splitlines()
        # The window line needs the update road's time too: both programs are named there.
        self.assertEqual(sorted(GOALS), sorted(line.split()[0] for line in lines), lines)
        for line in lines:
            self.assertIn(' no figure: %s ' % GOALS[line.split()[0]], line)
            self.assertIn('was killed (SIGKILL)', line)

    def test_the_folder_of_a_run_killed_outright_goes_with_the_next_run(self):
        """SIGKILL leaves bench.sh no way to remove its folder: the next run removes it, and the
        folder of a run whose pid is now another process's; never a folder of a run that still
        runs, nor one not marked yet."""
        def start():
            proc = subprocess.Popen([os.path.join(ROOT, 'scripts', 'bench.sh')], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            self.addCleanup(stop_group, proc)
            return proc

        def marked():
            return {os.path.join(self.tmp, name) for name in os.listdir(self.tmp)
                    if os.path.exists(os.path.join(self.tmp, name, 'owner'))}

        def until(condition, what):
            deadline = time.monotonic() + 60
            while not condition() and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertTrue(condition(), what)

        killed = start()
        until(marked, 'the first run marked no folder')
        os.killpg(killed.pid, signal.SIGKILL)
        killed.wait()
        left = marked()
        self.assertEqual(1, len(left))
        cases = {'live': '%d %s' % (os.getpid(), started(os.getpid())), 'reused': '%d 1' % os.getpid(),
                 'unmarked': None}
        made = set()
        for case, owner in cases.items():
            made.add(os.path.join(self.tmp, 'zr-bench.' + case))
            os.mkdir(os.path.join(self.tmp, 'zr-bench.' + case), 0o700)
            if owner:
                with open(os.path.join(self.tmp, 'zr-bench.' + case, 'owner'), 'w') as f:
                    f.write(owner + '\n')
        following = start()
        # It marks its own folder after it has removed the others.
        until(lambda: marked() - left - made, 'the next run marked no folder of its own')
        stop_group(following)
        self.assertEqual(['zr-bench.live', 'zr-bench.unmarked'], sorted(os.listdir(self.tmp)))
        for case in ('live', 'unmarked'):
            shutil.rmtree(os.path.join(self.tmp, 'zr-bench.' + case))
        self.assertNothingLeft(set())

    def test_a_printer_that_fails_ends_the_windowed_run_with_its_count(self):
        """The summary of a failed update keeps Exit hidden: the windowed run still ends, soon after
        the summary, and its line counts the printer that failed."""
        first, claim = claim_first_address()
        self.addCleanup(os.close, claim)
        description = os.path.join(self.own, 'fleet.json')
        # The printer resets the connection at its first read while most of the file is still
        # unsent (its small window): its transfer fails. Reading at full speed, a loaded machine
        # could let the whole file and its end go out before that reset, which the program takes
        # as sent but not confirmed and verifies by the version for its minimum 5 minutes.
        failing = {'closeMidUpload': 4096, 'uploadBytesPerSecond': 40960}
        with open(description, 'w') as f:
            json.dump({'firstAddress': first, 'defaults': {'installSeconds': 1},
                       'printers': [{}, {'knobs': failing}, {}]}, f)
        fleet_out = os.path.join(self.own, 'fleet.txt')
        with open(fleet_out, 'w') as out:
            fleet = subprocess.Popen([os.path.join(ROOT, 'tools', 'printer-sim', 'run'), '--fleet', description],
                                     env=self.env, stdout=out, stderr=subprocess.DEVNULL, pass_fds=(claim,),
                                     start_new_session=True)
        self.addCleanup(stop_group, fleet)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and fleet.poll() is None:
            with open(fleet_out) as f:
                if any(line.startswith('READY') for line in f):
                    break
            time.sleep(0.1)
        with open(fleet_out) as f:
            self.assertIn('READY', f.read(), 'the simulated printers did not start')

        work = os.path.join(self.own, 'work')
        os.mkdir(work, 0o700)
        run = subprocess.Popen([os.path.join(ROOT, 'scripts', 'bench-window.sh'), self.build, fleet_out, work],
                               env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               start_new_session=True)
        self.addCleanup(stop_group, run)
        window = os.path.join(work, 'window')

        def record():
            """The program's output, the scripted UI's record and the install log (the run's
            folder goes with the test's)."""
            return '\n'.join(tail(os.path.join(window, name)) for name in
                             ('out.txt', 'windows.txt', os.path.join('install', 'Tessfold.log')))

        def why(errors, files):
            return '\n--- stderr of bench-window.sh:\n%s\n%s' % (errors.decode(errors='replace')[-4000:], files)

        try:
            line, errors = run.communicate(timeout=RUN_BOUND)
        except subprocess.TimeoutExpired:
            # The record and the log as the run hung; its standard error once it ended.
            files = record()
            stop_group(run)
            line, errors = run.communicate()
            self.fail('the windowed run did not end within %d s%s' % (RUN_BOUND, why(errors, files)))
        self.assertEqual(0, run.returncode, why(errors, record()))
        fields = dict(f.split('=') for f in line.decode().split()[1:])
        self.assertEqual(('3', '1', '2'), (fields.get('printers'), fields.get('failed'), fields.get('successful')),
                         line.decode() + why(errors, record()))
        fleet.send_signal(signal.SIGTERM)
        fleet.wait()
        self.assertNothingLeft(set())


if __name__ == '__main__':
    unittest.main()
