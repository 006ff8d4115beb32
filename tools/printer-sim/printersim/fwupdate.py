"""The printer's own firmware-update service.

The printer checks for, downloads and installs firmware itself; a client asks it to and
follows it through two sets of documents: the web firmware update (state, action and a
download session that a POST opens) and the Kovr firmware update (state, action and the
automatic-check / automatic-update configuration). Both show one state machine:

  idle --check--> checking --(checkSeconds)--> available | notAvailable | checkFailed
  available --session POST / "start"--> downloading, the percentage rising one entry of the
      download's step list every stepSeconds (stalling, falling back or failing on request)
  download done --> installReady --(installSeconds, printer status "upgrading")-->
      installSuccess (the printer reports the offered revision) | installFailed
  "cancel" while checking or downloading --> cancelling --(cancelSeconds)--> idle
  "reset" --> idle (unless the resetKeeps setting says otherwise)

All timings are seconds in the fleet file, so a test runs a whole update in a few seconds.
Namespaces and literals come from the schema tables of the product (schemas/data).
"""

import time

from .namespaces import KOVR
from .vocabulary import CONFIG_NAMESPACES as NS, config_literals
from .webserver import Response
from .xmlout import E, T, document
from .xmlread import local, parse_xml

WEB_STATUS = list(config_literals('fwu:UpdateStatus'))
KOVR_STATUS = list(config_literals('fwudyn:UpdateStatus'))
UPDATE_TYPES = list(config_literals('fwu:UpdateType'))
UPDATE_ERRORS = list(config_literals('fwu:UpdateError'))
WEB_ACTIONS = list(config_literals('fwu:UpdateAction'))
KOVR_ACTIONS = list(config_literals('fwudyn:UpdateAction'))
SWITCH_VALUES = list(config_literals('dd:EnableDisable'))

# Resource-type keys of the discovery tree and of the manifests' resource maps.
WEB_MANIFEST = 'qmWebFirmwareUpdateManifest'
KOVR_MANIFEST = 'kovr:qmKovrFirmwareUpdateManifest'
KOVR_MANIFEST_OLD = 'qmFirmwareUpdateManifest'
WEB_ELEMENT_TYPE = 'fwu:WebFirmwareUpdateElementType'
KOVR_ELEMENT_TYPE = 'fwudyn:FirmwareUpdateElementType'

WEB_PATHS = {
    'manifest': '/FirmwareUpdate/WebFWUpdate/Manifest.xml',
    'WebFirmwareUpdateCap': '/FirmwareUpdate/WebFWUpdate/Cap.xml',
    'WebFirmwareUpdateState': '/FirmwareUpdate/WebFWUpdate/State.xml',
    'WebFirmwareUpdateAction': '/FirmwareUpdate/WebFWUpdate/Action.xml',
    'WebFirmwareUpdateSession': '/FirmwareUpdate/WebFWUpdate/Session',
}
KOVR_PATHS = {
    'manifest': '/FirmwareUpdate/Manifest.xml',
    'FirmwareUpdate': '/FirmwareUpdate/FirmwareUpdate.xml',
    'FirmwareUpdateDyn': '/FirmwareUpdate/FirmwareUpdateDyn.xml',
    'FirmwareUpdateState': '/FirmwareUpdate/State.xml',
    'FirmwareUpdateAction': '/FirmwareUpdate/Action.xml',
    'FirmwareUpdateConfig': '/FirmwareUpdate/Config.xml',
}

# Statuses during which the service is busy and refuses a new check or download.
BUSY = ('checking', 'downloadPreparation', 'downloading', 'installPreparation', 'installReady',
        'cancelling')


class SettingsError(ValueError):
    pass


def _literal(value, allowed, what):
    if value not in allowed:
        raise SettingsError('firmwareUpdate %s %r is not a known literal' % (what, value))
    return value


def _seconds(cfg, key, default):
    value = cfg.get(key, default)
    if not isinstance(value, (int, float)) or isinstance(value, bool) or value < 0:
        raise SettingsError('firmwareUpdate %s must be a number of seconds' % key)
    return float(value)


def _percent(cfg, key):
    value = cfg.get(key)
    if value is not None and (not isinstance(value, int) or isinstance(value, bool)
                              or not 0 <= value <= 100):
        raise SettingsError('firmwareUpdate download %s must be a percentage' % key)
    return value


def download_steps(cfg):
    """The percentages a download shows, one per step, and how it ends.

    Rises by stepPercent to 100 ('done'); with stallAt it stops there for good ('stall');
    with fallBackAt it drops to fallBackTo once and rises again; with failAt it ends
    there with downloadFailed ('fail').
    """
    step = cfg.get('stepPercent', 10)
    if not isinstance(step, int) or isinstance(step, bool) or not 1 <= step <= 100:
        raise SettingsError('firmwareUpdate download stepPercent must be 1..100')
    stall, fail = _percent(cfg, 'stallAt'), _percent(cfg, 'failAt')
    back_at, back_to = _percent(cfg, 'fallBackAt'), _percent(cfg, 'fallBackTo')
    if (back_at is None) != (back_to is None) or (back_at is not None and back_to >= back_at):
        raise SettingsError('firmwareUpdate download fallBackAt needs a lower fallBackTo')
    steps, value, fell = [0], 0, False
    while True:
        for limit, end in ((stall, 'stall'), (fail, 'fail')):
            if limit is not None and value >= limit:
                return steps, end
        if value >= 100:
            return steps, 'done'
        if back_at is not None and not fell and value >= back_at:
            value, fell = back_to, True
        else:
            value = min(100, value + step)
        steps.append(value)


class FirmwareUpdateService:
    """One printer's update service; `clock` gives seconds (time.monotonic by default)."""

    def __init__(self, printer, cfg, clock=time.monotonic):
        if not isinstance(cfg, dict):
            raise SettingsError('firmwareUpdate must be an object')
        self.p = printer
        self.clock = clock
        interfaces = cfg.get('interfaces', ['web', 'kovr'])
        if not set(interfaces) <= {'web', 'kovr'}:
            raise SettingsError('firmwareUpdate interfaces are "web" and "kovr"')
        self.web = 'web' in interfaces
        self.kovr = 'kovr' in interfaces
        self.kovr_manifest_key = _literal(cfg.get('kovrManifestKey', KOVR_MANIFEST),
                                          (KOVR_MANIFEST, KOVR_MANIFEST_OLD), 'kovrManifestKey')
        self.offer = cfg.get('offer', printer.next_revision)
        self.type = _literal(cfg.get('type', 'recommended'), UPDATE_TYPES, 'type')
        self.check_error = cfg.get('checkError')
        if self.check_error is not None:
            _literal(self.check_error, UPDATE_ERRORS, 'checkError')
        self.install_error = cfg.get('installError')
        if self.install_error is not None:
            _literal(self.install_error, UPDATE_ERRORS, 'installError')
        download = cfg.get('download', {})
        if not isinstance(download, dict):
            raise SettingsError('firmwareUpdate download must be an object')
        self.steps, self.download_end = download_steps(download)
        self.step_seconds = _seconds(download, 'stepSeconds', 0.5)
        self.download_error = _literal(download.get('error', 'NetworkError'), UPDATE_ERRORS,
                                       'download error')
        self.session_lost_at = _percent(download, 'sessionLostAt')
        self.check_seconds = _seconds(cfg, 'checkSeconds', 1)
        self.install_seconds = _seconds(cfg, 'installSeconds', 1)
        self.cancel_seconds = _seconds(cfg, 'cancelSeconds', 0.5)
        self.reset_keeps = bool(cfg.get('resetKeeps', False))
        self.switches = {}
        for key, name in (('automaticCheck', 'AutomaticCheck'),
                          ('automaticUpdate', 'AutomaticUpdate')):
            value = cfg.get(key, 'disabled')
            if value is not None:
                self.switches[name] = _literal(value, SWITCH_VALUES, key)
        self.status = _literal(cfg.get('status', 'idle'), KOVR_STATUS, 'status')
        self.error = None
        self.since = clock()        # when the current status began
        self.session = 0            # number of the current download session (0: none)
        self.percent = 0
        self.actions = []           # actions received, in order

    # ---- the state machine ---------------------------------------------------
    def _enter(self, status, error=None, at=None):
        self.status = status
        self.error = error
        self.since = self.clock() if at is None else at

    def settle(self):
        """Applies every transition whose time has come."""
        now = self.clock()
        while True:
            elapsed = now - self.since
            if self.status == 'checking' and elapsed >= self.check_seconds:
                at = self.since + self.check_seconds
                if self.check_error is not None:
                    self._enter('checkFailed', self.check_error, at)
                elif self.offer:
                    self._enter('available', at=at)
                else:
                    self._enter('notAvailable', at=at)
            elif self.status == 'downloading':
                index = int(elapsed / self.step_seconds) if self.step_seconds else len(self.steps)
                self.percent = self.steps[min(index, len(self.steps) - 1)]
                if index < len(self.steps) or self.download_end == 'stall':
                    return
                at = self.since + len(self.steps) * self.step_seconds
                if self.download_end == 'fail':
                    self._enter('downloadFailed', self.download_error, at)
                else:
                    self._enter('installReady', at=at)
                    self.p.start_install((self.offer, None), self.install_seconds, at)
            elif self.status == 'installReady' and elapsed >= self.install_seconds:
                at = self.since + self.install_seconds
                if self.install_error is not None:
                    self._enter('installFailed', self.install_error, at)
                else:
                    self._enter('installSuccess', at=at)
            elif self.status == 'cancelling' and elapsed >= self.cancel_seconds:
                self.session = 0
                self._enter('idle', at=self.since + self.cancel_seconds)
            else:
                return

    def act(self, action):
        """Applies an action; False when the service refuses it in its current status."""
        self.settle()
        self.actions.append(action)
        if action == 'reset':
            if not self.reset_keeps:
                self.session = 0
                self.percent = 0
                self._enter('idle')
            return True
        if action == 'check':
            if self.status in BUSY:
                return False
            self._enter('checking')
            return True
        if action == 'cancel':
            if self.status not in ('checking', 'downloadPreparation', 'downloading'):
                return False
            self._enter('cancelling')
            return True
        if action == 'start':
            return self.open_session() is not None
        return False

    def open_session(self):
        """Starts the download of the offered firmware; the session number, or None."""
        self.settle()
        if self.status != 'available':
            return None
        self.session += 1
        self.percent = 0
        self._enter('downloading')
        return self.session

    def session_readable(self, number):
        self.settle()
        if number != self.session or number == 0:
            return False
        return self.session_lost_at is None or self.percent < self.session_lost_at

    # ---- writes: (what was applied, HTTP status) -----------------------------------
    def _action(self, root, root_name, allowed):
        values = _children(root, root_name, ('UpdateAction',))
        action = (values or {}).get('UpdateAction')
        if action not in allowed:
            return {'UpdateAction': action}, 400
        return {'UpdateAction': action}, 204 if self.act(action) else 409

    def put_web_action(self, root):
        return self._action(root, 'WebFirmwareUpdateState', WEB_ACTIONS)

    def put_kovr_action(self, root):
        return self._action(root, 'FirmwareUpdateState', KOVR_ACTIONS)

    def _switches(self, root, root_name, names):
        values = _children(root, root_name, names)
        if not values or any(v not in SWITCH_VALUES for v in values.values()):
            return values, 400
        self.switches.update(values)
        return values, 204

    def put_web_state(self, root):
        return self._switches(root, 'WebFirmwareUpdateState', ('AutomaticUpdate',))

    def put_kovr_config(self, root):
        return self._switches(root, 'FirmwareUpdateConfig', ('AutomaticCheck', 'AutomaticUpdate'))

    # ---- documents -------------------------------------------------------------
    def web_status(self):
        # The web documents know no separate preparation of a download.
        return self.status if self.status in WEB_STATUS else 'downloading'

    def web_state(self):
        self.settle()
        status = self.web_status()
        root = E('fwu:WebFirmwareUpdateState',
                 T('fwu:AutomaticUpdate', self.switches.get('AutomaticUpdate', 'disabled')),
                 T('fwu:Status', status),
                 T('fwu:Error', self.error),
                 T('fwu:Type', self.type if status == 'available' else None),
                 T('fwu:ProgressPercentage', self.percent if status == 'downloading' else None))
        return document(root, {'fwu': NS['fwu'], 'dd': NS['dd']})

    def kovr_state(self):
        self.settle()
        root = E('fwudyn:FirmwareUpdateState',
                 T('fwudyn:Status', self.status),
                 T('fwudyn:Type', self.type if self.status == 'available' else None),
                 T('fwudyn:Error', self.error),
                 T('fwudyn:ProgressPercentage',
                   self.percent if self.status == 'downloading' else None))
        return document(root, {'fwudyn': NS['fwudyn'], 'dd': NS['dd']})

    def kovr_config(self):
        root = E('fwudyn:FirmwareUpdateConfig',
                 *[T('fwudyn:' + name, self.switches.get(name))
                   for name in ('AutomaticCheck', 'AutomaticUpdate')])
        return document(root, {'fwudyn': NS['fwudyn'], 'dd': NS['dd']})

    def as_json(self):
        self.settle()
        return {'status': self.status, 'error': self.error, 'percent': self.percent,
                'session': self.session, 'switches': dict(self.switches),
                'actions': list(self.actions), 'offer': self.offer}


# ---- manifests and the discovery tree -------------------------------------------

def _manifest(prefix, element_type, paths, verbs):
    nodes = [E('map:ResourceNode',
               E('map:ResourceLink', T('dd:ResourceURI', paths[name])),
               E('map:ResourceType', T(element_type, name)),
               E('map:Methods', *[E('map:Method', T('map:Verb', v)) for v in methods]))
             for name, methods in verbs.items()]
    root = E('man:Manifest',
             E('dd:Version', T('dd:Revision', '1.0'), T('dd:Date', '2011-03-01')),
             E('man:InterfaceNamespaces', T('man:InterfaceNamespace', NS[prefix])),
             E('map:ResourceMap', *nodes))
    namespaces = {p: KOVR[p] for p in ('dd', 'man', 'map')}
    namespaces[prefix] = NS[prefix]
    return document(root, namespaces)


def web_manifest():
    return _manifest('fwu', WEB_ELEMENT_TYPE, WEB_PATHS,
                     {'WebFirmwareUpdateState': ['Get', 'Put'], 'WebFirmwareUpdateAction': ['Put'],
                      'WebFirmwareUpdateSession': ['Get', 'Post']})


def kovr_manifest():
    return _manifest('fwudyn', KOVR_ELEMENT_TYPE, KOVR_PATHS,
                     {'FirmwareUpdateState': ['Get'], 'FirmwareUpdateAction': ['Put'],
                      'FirmwareUpdateConfig': ['Get', 'Put']})


def interfaces(p):
    """(resource type, manifest path) of the interfaces the printer announces."""
    fwu = p.fwupdate
    out = []
    if fwu is not None and fwu.web:
        out.append((WEB_MANIFEST, WEB_PATHS['manifest']))
    if fwu is not None and fwu.kovr:
        out.append((fwu.kovr_manifest_key, KOVR_PATHS['manifest']))
    return out


# ---- HTTP ---------------------------------------------------------------------------

def _children(root, root_name, names):
    """{local name: text} of the wanted children of a `root_name` root, or None."""
    if root is None or local(root.tag) != root_name:
        return None
    return {local(e.tag): (e.text or '').strip() for e in root if local(e.tag) in names}


def route(h, req, path):
    """The answer to a firmware-update request of the printer behind handler `h`, or None
    when `path` is none of the service's resources."""
    fwu = h.p.fwupdate
    if fwu is None:
        return None
    web_session = WEB_PATHS['WebFirmwareUpdateSession']
    gets, puts = {}, {}
    if fwu.web:
        gets.update({WEB_PATHS['manifest']: (WEB_MANIFEST, web_manifest),
                     WEB_PATHS['WebFirmwareUpdateState']: ('fwu:State', fwu.web_state)})
        puts.update({WEB_PATHS['WebFirmwareUpdateState']: ('fwu:State', fwu.put_web_state),
                     WEB_PATHS['WebFirmwareUpdateAction']: ('fwu:Action', fwu.put_web_action)})
    if fwu.kovr:
        gets.update({KOVR_PATHS['manifest']: (fwu.kovr_manifest_key, kovr_manifest),
                     KOVR_PATHS['FirmwareUpdateState']: ('fwudyn:State', fwu.kovr_state),
                     KOVR_PATHS['FirmwareUpdateConfig']: ('fwudyn:Config', fwu.kovr_config)})
        puts.update({KOVR_PATHS['FirmwareUpdateAction']: ('fwudyn:Action', fwu.put_kovr_action),
                     KOVR_PATHS['FirmwareUpdateConfig']: ('fwudyn:Config', fwu.put_kovr_config)})
    if req.method in ('GET', 'HEAD'):
        if path in gets:
            rtype, build = gets[path]
            return h.document(req, path, rtype, build())
        if fwu.web and path.startswith(web_session + '/'):
            number = path[len(web_session) + 1:]
            if number.isdigit() and fwu.session_readable(int(number)):
                return h.document(req, path, 'fwu:Session', fwu.web_state())
            return Response(404, b'Not Found', 'text/plain')
    elif req.method == 'PUT' and path in puts:
        rtype, apply = puts[path]
        root = parse_xml(req.body)
        applied, status = apply(root)
        h._written(req, path, rtype, root, applied)
        return Response(status)
    elif req.method == 'POST' and fwu.web and path == web_session:
        number = fwu.open_session()
        h._written(req, path, 'fwu:Session', None, {'session': number})
        if number is None:
            return Response(409, b'Conflict', 'text/plain')
        return Response(201, headers=[('Location', h.absolute('%s/%d' % (web_session, number)))])
    if path in gets or path in puts or (fwu.web and path == web_session):
        return Response(405, headers=[('Allow', 'GET, HEAD, PUT, POST')])
    return None
