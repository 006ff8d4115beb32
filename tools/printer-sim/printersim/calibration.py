"""The printer's pen-alignment (calibration) service.

A client starts a session by POSTing a CalibrationState "Printing" to the session resource;
the printer answers with the Location of a Print job whose element carries the session's
CalibrationStateAccess (its state and a link to the session). The session then moves:

  automatic:      Printing --step--> Scanning --step--> CalibrationValid (job Completed)
  semiAutomatic:  Printing --step--> ScanRequested; PUT "Scanning" --> Scanning --step-->
                  CalibrationValid (or ScanError with "scanFails"; job Completed)
  manual:         Printing --step--> ParmsRequested; GET <session>/ManualSupportedPatterns,
                  PUT <session>/ManualSelectedPatterns with a choice for every pattern -->
                  CalibrationValid (job Completed); PUT "CalibrationRequired" on a completed
                  session undoes it

Cancelling the job (PUT Canceled) ends the session: the printer is back to
CalibrationRequired. "/Calibration/State" shows the state of the running session, else the
last outcome. Fleet field `calibration`: {"mode": "manual" | "semiAutomatic" | "automatic" |
null (no calibration service), "stepSeconds": 1, "state": "CalibrationRequired",
"patterns": 3 (manual patterns, each with choices 1..5), "scanFails": false,
"announce": true (list the manifest in the discovery tree)}.
Namespaces and literals come from the product's schema tables (schemas/data/config.json).
"""

import time

from . import kovr
from .namespaces import KOVR
from .vocabulary import CONFIG_NAMESPACES as NS, config_literals
from .webserver import Response
from .xmlout import E, T, document

STATES = list(config_literals('cal:CalibrationState'))
MODES = ('manual', 'semiAutomatic', 'automatic')
MANIFEST_TYPE = 'kovr:qmTovnCalibrationManifest'
PATHS = {
    'manifest': '/Calibration/CalibrationManifest.xml',
    'CalibrationState': '/Calibration/State',
    'CalibrationSession': '/Calibration/Session',
    'ManualSupportedPatterns': '/Calibration/ManualSupportedPatterns',
    'ManualSelectedPatterns': '/Calibration/ManualSelectedPatterns',
}
XML = 'text/xml; charset=utf-8'


class SettingsError(ValueError):
    pass


class Session:
    def __init__(self, number, job, now):
        self.number = number
        self.url = '%s/%d' % (PATHS['CalibrationSession'], number)
        self.job = job
        self.state = 'Printing'
        self.next_at = now
        self.selected = None


class Calibration:
    def __init__(self, cfg):
        cfg = dict(cfg or {})
        self.mode = cfg.get('mode', 'semiAutomatic')
        if self.mode is not None and self.mode not in MODES:
            raise SettingsError('calibration mode %r is not manual, semiAutomatic or automatic' % self.mode)
        self.step = float(cfg.get('stepSeconds', 1))
        self.state = cfg.get('state', 'CalibrationRequired')
        if self.state not in STATES:
            raise SettingsError('calibration state %r is not a known literal' % self.state)
        self.pattern_count = int(cfg.get('patterns', 3))
        self.scan_fails = bool(cfg.get('scanFails', False))
        self.announce = bool(cfg.get('announce', True)) and self.mode is not None
        self.sessions = []

    def current(self):
        for s in reversed(self.sessions):
            if s.job.state not in ('Completed', 'Canceled'):
                return s
        return None

    def settle(self, p, now=None):
        now = time.monotonic() if now is None else now
        for s in self.sessions:
            if s.job.state == 'Canceled':
                if s.state not in ('CalibrationRequired', 'CalibrationValid'):
                    s.state = 'CalibrationRequired'
                    self.state = 'CalibrationRequired'
                continue
            if s.job.state == 'Completed' or now < s.next_at:
                continue
            if s.state == 'Printing':
                s.state = {'automatic': 'Scanning', 'semiAutomatic': 'ScanRequested',
                           'manual': 'ParmsRequested'}[self.mode]
                s.next_at = now + self.step
                p.set_job_state(s.job, 'Processing')
            elif s.state == 'Scanning':
                self._finish(p, s, 'ScanError' if self.scan_fails else 'CalibrationValid')

    def _finish(self, p, s, state):
        s.state = state
        self.state = state
        p.set_job_state(s.job, 'Completed')
        s.job.percent = 100

    def printer_state(self):
        s = self.current()
        return s.state if s is not None else self.state


def of(p):
    """The printer's calibration service (built on first use from its fleet settings)."""
    cal = getattr(p, '_calibration', None)
    if cal is None:
        cal = Calibration(getattr(p, 'calibration_cfg', {}))
        p._calibration = cal
    return cal


def interfaces(p):
    """(resource type, manifest path) of the interfaces to announce in the discovery tree."""
    return [(MANIFEST_TYPE, PATHS['manifest'])] if of(p).announce else []


def _ns(*prefixes):
    return {k: (NS.get(k) or KOVR[k]) for k in prefixes}


ROOT = '/Calibration'


def manifest():
    # Node links are relative to the map's root link, which the client puts in front of them.
    def node(name, verbs):
        return E('map:ResourceNode',
                 E('map:ResourceLink', T('dd:ResourceURI', PATHS[name][len(ROOT):])),
                 E('map:ResourceType', T('cal:CalibrationType', name)),
                 E('map:Methods', *[E('map:Method', T('map:Verb', v)) for v in verbs]))
    rmap = E('map:ResourceMap',
             E('map:ResourceLink', T('dd:ResourceURI', ROOT), T('map:Base', 'Root')),
             node('CalibrationState', ['Get']),
             node('CalibrationSession', ['Post']),
             node('ManualSupportedPatterns', ['Get']),
             node('ManualSelectedPatterns', ['Put']))
    root = E('man:Manifest', E('dd:Version', T('dd:Revision', '1.0')),
             E('man:InterfaceNamespaces', T('man:InterfaceNamespace', NS['cal'])), rmap)
    return document(root, _ns('dd', 'man', 'map', 'cal'))


def state_document(state):
    return document(E('cal:CalibrationState', text=state), _ns('cal'))


def job_extension(cal, session):
    """The CalibrationStateAccess element of a session job (called when the job is written)."""
    def build(_job):
        return E('cal:CalibrationStateAccess', T('cal:CalibrationState', session.state),
                 E('map:ResourceLink', T('dd:ResourceURI', session.url)),
                 attrs={'xmlns:cal': NS['cal'], 'xmlns:map': KOVR['map'], 'xmlns:dd': KOVR['dd']})
    return build


def patterns_document(cal):
    letters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'
    patterns = []
    for i in range(1, cal.pattern_count + 1):
        # Every second pattern leaves its name to the client (the letter of its Id).
        ident = E('cal:Identifier', T('cal:Id', i),
                  T('psdyn:EnglishString', 'Pattern ' + letters[i - 1]) if i % 2 == 0 else None)
        choices = E('cal:Choices', *[E('cal:Choice', E('cal:Identifier', T('cal:Id', c))) for c in range(1, 6)])
        patterns.append(E('cal:SupportedPattern', ident, choices))
    return document(E('cal:ManualSupportedPatterns', *patterns), _ns('cal', 'psdyn'))


def _ids(element, *path):
    """Integer text of the first element at `path` (local names) below `element`, or None."""
    for name in path:
        element = next((c for c in element if kovr.local(c.tag) == name), None)
        if element is None:
            return None
    try:
        return int((element.text or '').strip())
    except ValueError:
        return None


def route(handler, req, path):
    """The calibration resources' answers, or None for a path that is not one of them."""
    p = handler.p
    cal = of(p)
    if cal.mode is None:
        return None
    cal.settle(p)
    session_prefix = PATHS['CalibrationSession'] + '/'
    if path == PATHS['manifest'] and req.method in ('GET', 'HEAD'):
        return Response(200, manifest(), XML)
    if path == PATHS['CalibrationState'] and req.method in ('GET', 'HEAD'):
        return Response(200, state_document(cal.printer_state()), XML)
    if path == PATHS['CalibrationSession'] and req.method == 'POST':
        return _start(handler, req, path, cal)
    if path.startswith(session_prefix):
        number, _, rest = path[len(session_prefix):].partition('/')
        session = next((s for s in cal.sessions if str(s.number) == number), None)
        if session is None:
            return Response(404, b'Not Found', 'text/plain')
        if rest == '' and req.method == 'PUT':
            return _update(handler, req, path, cal, session)
        if rest == 'ManualSupportedPatterns' and req.method in ('GET', 'HEAD') and cal.mode == 'manual':
            return Response(200, patterns_document(cal), XML)
        if rest == 'ManualSelectedPatterns' and req.method == 'PUT' and cal.mode == 'manual':
            return _select(handler, req, path, cal, session)
        return Response(405, headers=[('Allow', 'GET, PUT')])
    return None


def _posted_state(req):
    root = kovr.parse_xml(req.body)
    if root is None or kovr.local(root.tag) != 'CalibrationState':
        return root, None
    return root, (root.text or '').strip()


def _start(handler, req, path, cal):
    p = handler.p
    root, state = _posted_state(req)
    handler._written(req, path, 'cal:CalibrationType/CalibrationSession', root, {'CalibrationState': state})
    if state != 'Printing':
        return Response(400, b'Bad Request', 'text/plain')
    p.refresh_jobs()
    if any(j.category == 'Print' and j.state not in ('Completed', 'Canceled') for j in p.jobs):
        return Response(409, b'Conflict', 'text/plain')
    job = p._new_job('calibration', float('inf'))
    session = Session(len(cal.sessions) + 1, job, time.monotonic() + cal.step)
    job.extra = job_extension(cal, session)
    cal.sessions.append(session)
    return Response(201, headers=[('Location', handler.absolute(job.url)),
                                  ('ETag', '"%s"' % job.update_tag)])


def _update(handler, req, path, cal, session):
    p = handler.p
    root, state = _posted_state(req)
    handler._written(req, path, 'cal:CalibrationType/CalibrationSession', root, {'CalibrationState': state})
    if state not in STATES:
        return Response(400, b'Bad Request', 'text/plain')
    now = time.monotonic()
    if state == 'Scanning' and session.state == 'ScanRequested' and cal.mode == 'semiAutomatic':
        session.state = 'Scanning'
        session.next_at = now + cal.step
    elif state == 'Printing' and session.job.state not in ('Completed', 'Canceled'):
        session.state = 'Printing'
        session.next_at = now + cal.step
    elif state == 'CalibrationRequired' and session.job.state == 'Completed':
        session.state = 'CalibrationRequired'
        cal.state = 'CalibrationRequired'
    else:
        return Response(409, b'Conflict', 'text/plain')
    p.set_job_state(session.job, session.job.state)
    return Response(204)


def _select(handler, req, path, cal, session):
    p = handler.p
    root = kovr.parse_xml(req.body)
    chosen = {}
    valid = root is not None and kovr.local(root.tag) == 'ManualSelectedPatterns'
    if valid:
        for selected in root:
            pattern = _ids(selected, 'Identifier', 'Id')
            choice = _ids(selected, 'Choice', 'Identifier', 'Id')
            if pattern is None or choice is None or not 1 <= pattern <= cal.pattern_count or not 1 <= choice <= 5:
                valid = False
                break
            chosen[pattern] = choice
    handler._written(req, path, 'cal:CalibrationType/ManualSelectedPatterns', root, {'selected': chosen})
    if not valid or len(chosen) != cal.pattern_count:
        return Response(400, b'Bad Request', 'text/plain')
    if session.state != 'ParmsRequested':
        return Response(409, b'Conflict', 'text/plain')
    session.selected = chosen
    cal._finish(p, session, 'CalibrationValid')
    return Response(204)
