"""One simulated printer: identity, state, fault knobs and what it received."""

import base64
import hashlib
import re
import time
import uuid as uuidlib

from . import documents as docs
from .consumables import KNOBS as CONSUMABLE_KNOBS, Consumables
from .fwupdate import FirmwareUpdateService
from .netconfig import NetConfig
from .vocabulary import (ALERT_IDS, AUTO_OFF_TIMES, JOB_CATEGORIES, JOB_STATES, JOB_TYPES,
                         SEVERITIES, STATUS_CATEGORIES)

# Knobs a printer understands; anything else in a fleet file or a control request is refused.
KNOBS = {
    'fail503': int,             # answer 503 to the next N HTTP requests
    'auth': dict,               # {"scheme": "basic"|"digest", "user", "password", "realm", "qop"}
    'redirect': (dict, bool),   # {"status": 301|307|403, "target": "http://host:port", "prefix"}
    'chunked': (bool, list),    # chunked bodies (all documents, or the listed paths)
    'unsized': (bool, list),    # bodies without length, ended by closing the connection
    'stallSeconds': (int, float),  # wait before answering each HTTP request
    'answerBytesPerSecond': int,  # send each HTTP answer at this pace, in pieces of a tenth of a second
    'closeMidBody': (bool, list),  # announce the full length, send half, close
    'closeMidUpload': int,      # close the raw connection after N bytes of firmware
    'uploadStallSeconds': (int, float),  # pause reading a firmware file after its first block
    'uploadBytesPerSecond': int,  # read a firmware file at this pace, in pieces of a tenth of a second
    'rawTalkBack': str,         # the raw port sends this text at connect and after every 256 KiB taken
    'malformedXml': (bool, list),
    'wrongRoot': (bool, list),
    'hugeContentLength': (bool, list),
    'pathTraversal': bool,      # announce resource paths containing "../"
    'simAddress': str,          # put this SimAddress into discovery answers
    'reportIPv4': str,          # discovery answers name this dd:IPv4Address, not the printer's own
    'reportIPv6': list,         # ... and these dd:IPv6Address items
    'updateNeverTakes': bool,   # a received firmware never changes the revision
    'installUnavailable': bool,  # answer 503 to HTTP while installing firmware
    'refuseJobCancel': (bool, list),  # PUT on a job (every job, or the listed job paths) gets 409
}
KNOBS.update(CONSUMABLE_KNOBS)

REVISION_MARKER = re.compile(rb'SIMFW-REVISION=([A-Za-z0-9_.+-]{1,127})')
RECORD_BODY_LIMIT = 65536
HISTORY_LIMIT = 2000


class ConfigError(ValueError):
    pass


def check_knobs(knobs):
    for k, v in knobs.items():
        if k not in KNOBS:
            raise ConfigError('unknown knob %r' % k)
        if v is None:
            continue
        kinds = KNOBS[k] if isinstance(KNOBS[k], tuple) else (KNOBS[k],)
        if not isinstance(v, kinds) or (isinstance(v, bool) and bool not in kinds):
            raise ConfigError('knob %r: unexpected value %r' % (k, v))
        if k == 'auth' and str(v.get('scheme', 'basic')).lower() not in ('basic', 'digest'):
            raise ConfigError('knob auth: scheme must be basic or digest')
    return knobs


def _check_literal(value, allowed, what):
    if value not in allowed:
        raise ConfigError('%s %r is not a known literal' % (what, value))
    return value


def _status(s):
    if isinstance(s, str):
        s = {'category': s}
    _check_literal(s.get('category'), STATUS_CATEGORIES, 'status category')
    return dict(s)


def _alert(a, seq):
    if isinstance(a, str):
        a = {'id': a}
    a = dict(a)
    _check_literal(a.get('id'), ALERT_IDS, 'alert id')
    _check_literal(a.setdefault('severity', 'Info'), SEVERITIES, 'alert severity')
    a.setdefault('sequence', seq)
    return a


class Job:
    __slots__ = ('number', 'url', 'category', 'state', 'update_tag', 'percent', 'job_type',
                 'done_at', 'extra')

    def __init__(self, number, url, job_type, done_at, tag):
        self.number = number
        self.url = url
        self.category = 'Print'
        self.state = 'Processing'
        self.update_tag = tag
        self.percent = 0
        self.job_type = job_type
        self.done_at = done_at
        self.extra = None  # builds an extension element of the job (calibration sessions)

    def as_json(self):
        return {'url': self.url, 'category': self.category, 'state': self.state,
                'jobStateUpdate': self.update_tag, 'jobType': self.job_type}


def _done_at(seconds):
    """When a Processing job completes: `seconds` from now, never when None."""
    return time.monotonic() + float(seconds) if seconds is not None else float('inf')


def _body_record(body):
    cut = body[:RECORD_BODY_LIMIT]
    try:
        return {'text': cut.decode('utf-8'), 'length': len(body)}
    except UnicodeDecodeError:
        return {'base64': base64.b64encode(cut).decode('ascii'), 'length': len(body)}


class Printer:
    def __init__(self, index, cfg, ports):
        self.index = index
        self.address = cfg['address']
        self.ports = ports
        self.serial = str(cfg.get('serialNumber', 'SIM%07d' % (index + 1)))
        self.model = cfg.get('model', 'QM Sim Printer 100')
        self.manufacturer = cfg.get('manufacturer', 'QM')
        self.product_number = cfg.get('productNumber', 'SIM%03dA' % (index % 1000))
        self.service_id = cfg.get('serviceId')
        self.password_status = cfg.get('passwordStatus', 'notSet')
        self.firmware_revision = cfg.get('firmwareRevision', 'SIMFW_2024_01_01')
        self.firmware_date = cfg.get('firmwareDate', '2024-01-01')
        self.firmware_download_id = cfg.get('firmwareDownloadId', '0A1B2C3D')
        if not re.fullmatch(r'(?:[0-9A-Fa-f]{2})*', self.firmware_download_id):
            raise ConfigError('firmwareDownloadId must be hexBinary')
        self.next_revision = cfg.get('nextRevision', 'SIMFW_2024_06_01')
        self.firmware_map = {k.lower(): v for k, v in (cfg.get('firmwareMap') or {}).items()}
        self.uuid = cfg.get('uuid') or str(uuidlib.uuid5(uuidlib.NAMESPACE_URL,
                                                          'printer-sim:' + self.serial))
        self.hostname = cfg.get('hostname', 'sim-printer-%d' % (index + 1))
        self.hardware_address = cfg.get('hardwareAddress', '02005E%06X' % (index + 1))
        self.ipv6 = list(cfg.get('ipv6', []))
        self.services = cfg.get('services', 'Print9100 EWS KOVR')
        self.adapter_type = cfg.get('adapterType', 'Ethernet')
        self.statuses = [_status(s) for s in cfg.get('statuses', ['ready'])]
        self.alerts = [_alert(a, i + 1) for i, a in enumerate(cfg.get('alerts', []))]
        self.alert_modification = 1
        self.settings = {'AutoOffTime': 'never', 'DeviceLanguage': 'en',
                         'CountryAndRegionName': 'unitedStates', 'Fax': 'No', 'EWS': 'enabled'}
        self.settings.update(cfg.get('settings', {}))
        self.auto_off_times = cfg.get('autoOffTimes', list(AUTO_OFF_TIMES))
        self.languages = cfg.get('languages', ['en', 'de', 'fr', 'ja'])
        self.countries = cfg.get('countries', ['unitedStates', 'germany', 'france', 'japan'])
        self.print_types = [_check_literal(t, JOB_TYPES, 'job type') for t in
                            cfg.get('internalPrintTypes', ['configurationPage', 'diagnosticsPage',
                                                           'cleaningPage', 'networkSummary'])]
        self.panel_types = [_check_literal(t, JOB_TYPES, 'job type') for t in
                            cfg.get('frontPanelTypes', ['configurationPage', 'networkSummary'])]
        self.path_overrides = dict(cfg.get('paths', {}))
        self.calibration_cfg = dict(cfg.get('calibration', {}))
        transports = {'http': True, 'https': True, 'raw': True, 'probe': True, 'wsd': True}
        transports.update(cfg.get('transports', {}))
        self.transports = transports
        self.install_seconds = float(cfg.get('installSeconds', 5))
        self.job_seconds = float(cfg.get('jobSeconds', 2))
        self.knobs = check_knobs(dict(cfg.get('knobs', {})))
        consumables = cfg.get('consumables', {})
        self.consumables = Consumables(consumables) if consumables is not None else None
        self.wsd_instance = int(time.time())
        self.wsd_message_number = 0
        self.installing_until = 0.0
        self.pending_revision = None
        self.fwupdate = None
        self.set_firmware_update(cfg.get('firmwareUpdate'))
        self.jobs = []
        self.job_counter = 0
        self.update_counter = 0
        for spec in cfg.get('jobs', []):
            self.add_job(spec)
        self.requests = []
        self.uploads = []
        self.puts = []
        self.seq = 0
        try:
            self.net = NetConfig(cfg.get('netConfig'), self.puts)
        except ValueError as e:
            raise ConfigError(str(e))

    # ---- resources -------------------------------------------------------
    def resource_path(self, rtype):
        if rtype in self.path_overrides:
            return self.path_overrides[rtype]
        if self.knobs.get('pathTraversal') and rtype in docs.TRAVERSAL_PATHS:
            return docs.TRAVERSAL_PATHS[rtype]
        return docs.DEFAULT_PATHS[rtype]

    def resource_for_path(self, path):
        """The resource type served at `path`, matched on the exact announced text."""
        if path == docs.DEFAULT_PATHS[docs.DISCOVERY_TREE]:
            return docs.DISCOVERY_TREE
        for rtype in docs.TREE_TYPES + docs.IFC_TYPES:
            if path == self.resource_path(rtype):
                return rtype
        return None

    def wsd_ipv4(self):
        return self.address

    def current_statuses(self):
        if self.is_installing():
            return [{'category': 'upgrading', 'text': 'Upgrading firmware'}]
        return self.statuses

    # ---- firmware --------------------------------------------------------
    def is_installing(self, now=None):
        self.settle(now)
        return self.installing_until > 0

    def settle(self, now=None):
        now = time.monotonic() if now is None else now
        if self.installing_until and now >= self.installing_until:
            self.installing_until = 0.0
            if self.pending_revision is not None:
                self.firmware_revision, download_id = self.pending_revision
                if download_id is not None:
                    self.firmware_download_id = download_id
                self.pending_revision = None

    def revision_for(self, data_head, sha256):
        """Which revision a received file installs, or None when it installs nothing.

        Rule: the fleet's firmwareMap entry for the file's SHA-256 wins; else a
        marker "SIMFW-REVISION=<rev>" in the file's first 4 KiB; else the printer's
        nextRevision. An empty file and the updateNeverTakes knob install nothing.
        """
        if self.knobs.get('updateNeverTakes'):
            return None
        entry = self.firmware_map.get(sha256)
        if entry is not None:
            if isinstance(entry, dict):
                return entry.get('revision'), entry.get('downloadId')
            return entry, None
        m = REVISION_MARKER.search(data_head)
        if m:
            return m.group(1).decode('ascii'), None
        return (self.next_revision, None) if self.next_revision else None

    def firmware_received(self, length, sha256, head, complete, peer):
        rec = {'length': length, 'sha256': sha256, 'complete': complete, 'peer': peer,
               'time': time.time(), 'revisionBefore': self.firmware_revision}
        target = self.revision_for(head, sha256) if complete and length > 0 else None
        rec['installs'] = target[0] if target else None
        self.uploads.append(rec)
        if complete and length > 0:
            self.start_install(target, self.install_seconds)
        return rec

    def start_install(self, target, seconds, start=None):
        """Installs `target` ((revision, download id) or None: nothing) for `seconds` from
        `start` (monotonic seconds, default now); the printer reports "upgrading" meanwhile."""
        start = time.monotonic() if start is None else start
        self.pending_revision = target
        self.installing_until = start + max(seconds, 0.001)

    def set_firmware_update(self, cfg):
        """Offers the firmware-update service as `cfg` describes it (None: not offered)."""
        self.fwupdate = FirmwareUpdateService(self, cfg) if cfg is not None else None

    # ---- jobs ------------------------------------------------------------
    def _next_tag(self):
        self.update_counter += 1
        return 'u%d' % self.update_counter

    def refresh_jobs(self):
        now = time.monotonic()
        for j in self.jobs:
            if j.state == 'Processing' and now >= j.done_at:
                j.state = 'Completed'
                j.percent = 100
                j.update_tag = self._next_tag()

    def _new_job(self, job_type, done_at):
        self.job_counter += 1
        url = '/Jobs/JobList/%d' % self.job_counter
        j = Job(self.job_counter, url, job_type, done_at, self._next_tag())
        self.jobs.append(j)
        del self.jobs[:-50]
        return j

    def start_job(self, job_type):
        return self._new_job(job_type, time.monotonic() + self.job_seconds)

    def add_job(self, spec):
        """A job that no print request started: any category, any state (None: no JobState),
        completing after `seconds` while Processing (never when absent)."""
        spec = {'category': spec} if isinstance(spec, str) else dict(spec)
        category = _check_literal(spec.get('category', 'Print'), JOB_CATEGORIES, 'job category')
        state = spec.get('state', 'Processing')
        if state is not None:
            _check_literal(state, JOB_STATES, 'job state')
        j = self._new_job(None, _done_at(spec.get('seconds')))
        j.category = category
        j.state = state
        return j

    def time_job(self, number, seconds):
        """Job `number` completes `seconds` from now while Processing (None: never), so a test
        can hold a job running and release it when it is ready."""
        self.refresh_jobs()
        for j in self.jobs:
            if j.number == number:
                j.done_at = _done_at(seconds)
                return j
        raise KeyError('no job %d' % number)

    def find_job(self, path):
        self.refresh_jobs()
        for j in self.jobs:
            if j.url == path:
                return j
        return None

    def set_job_state(self, j, state):
        _check_literal(state, JOB_STATES, 'job state')
        j.state = state
        j.update_tag = self._next_tag()

    def job_list_tag(self):
        return 'u%d' % self.update_counter

    # ---- records ---------------------------------------------------------
    def record_request(self, transport, method, path, headers, body, peer):
        self.seq += 1
        rec = {'seq': self.seq, 'time': time.time(), 'transport': transport, 'method': method,
               'path': path, 'headers': headers, 'peer': peer}
        if body:
            rec['body'] = _body_record(body)
        self.requests.append(rec)
        del self.requests[:-HISTORY_LIMIT]
        return rec

    # ---- control ---------------------------------------------------------
    def summary(self):
        self.settle()
        return {'index': self.index, 'address': self.address, 'serialNumber': self.serial,
                'model': self.model, 'firmwareRevision': self.firmware_revision,
                'firmwareDownloadId': self.firmware_download_id, 'uuid': self.uuid,
                'installing': self.is_installing(), 'ports': self.ports}

    def details(self):
        d = self.summary()
        self.refresh_jobs()
        d.update({'nextRevision': self.next_revision, 'statuses': self.statuses,
                  'alerts': self.alerts, 'settings': self.settings, 'knobs': self.knobs,
                  'transports': self.transports, 'installSeconds': self.install_seconds,
                  'jobSeconds': self.job_seconds, 'jobs': [j.as_json() for j in self.jobs],
                  'uploads': self.uploads, 'puts': self.puts, 'netConfig': self.net.state(),
                  'firmwareUpdate': self.fwupdate.as_json() if self.fwupdate else None,
                  'paths': {t: self.resource_path(t) for t in docs.DEFAULT_PATHS},
                  'consumables': self.consumables.as_json() if self.consumables else None})
        return d

    def set_knobs(self, changes):
        check_knobs(changes)
        for k, v in changes.items():
            if v is None:
                self.knobs.pop(k, None)
            else:
                self.knobs[k] = v

    def set_state(self, changes):
        simple = {'firmwareRevision': 'firmware_revision', 'firmwareDate': 'firmware_date',
                  'nextRevision': 'next_revision', 'serialNumber': 'serial', 'model': 'model',
                  'installSeconds': 'install_seconds', 'jobSeconds': 'job_seconds'}
        for k, v in changes.items():
            if k in simple:
                setattr(self, simple[k], v)
            elif k == 'firmwareDownloadId':
                if not re.fullmatch(r'(?:[0-9A-Fa-f]{2})*', v):
                    raise ConfigError('firmwareDownloadId must be hexBinary')
                self.firmware_download_id = v
            elif k == 'firmwareMap':
                self.firmware_map = {h.lower(): r for h, r in v.items()}
            elif k == 'statuses':
                self.statuses = [_status(s) for s in v]
            elif k == 'alerts':
                self.alerts = [_alert(a, i + 1) for i, a in enumerate(v)]
                self.alert_modification += 1
            elif k == 'settings':
                self.settings.update(v)
            elif k == 'paths':
                self.path_overrides.update(v)
            elif k == 'netConfig':
                self.net.update(v)
            elif k == 'firmwareUpdate':
                self.set_firmware_update(v)
            elif k == 'consumables':
                self.consumables = Consumables(v) if v is not None else None
            elif k == 'jobs':
                before = self.jobs
                self.jobs = []
                try:
                    for spec in v:
                        self.add_job(spec)
                except (ConfigError, TypeError, ValueError):
                    self.jobs = before
                    raise
            else:
                raise ConfigError('unknown state field %r' % k)

    def clear_records(self):
        self.requests.clear()
        self.uploads.clear()
        self.puts.clear()

    @staticmethod
    def sha256(data):
        return hashlib.sha256(data).hexdigest()
