"""HTTP behaviour of a printer: documents, ETags, writes, jobs and the HTTP fault knobs."""

import asyncio
import base64
import hashlib
import os

from . import consumables
from . import calibration
from . import documents as docs
from . import fwupdate
from . import wsd
from .namespaces import DIRECTED_PROBE_PATH
from .vocabulary import JOB_STATES
from .webserver import Response
from .xmlread import local, parse_xml

XML = 'text/xml; charset=utf-8'


def etag_of(body):
    return '"%s"' % hashlib.sha1(body).hexdigest()[:20]


def etag_matches(if_none_match, tag):
    if not if_none_match:
        return False
    bare = tag.strip('"')
    for item in if_none_match.split(','):
        item = item.strip()
        if item.startswith('W/'):
            item = item[2:]
        if item == '*' or item.strip('"') == bare:
            return True
    return False


def knob_applies(value, path):
    if isinstance(value, list):
        return path in value
    return bool(value)


def child_text(root, root_name, child_name):
    """Text of the first `child_name` child of a `root_name` root (local names), or None."""
    if root is None or local(root.tag) != root_name:
        return None
    for e in root:
        if local(e.tag) == child_name:
            return (e.text or '').strip()
    return None


# ---- authentication -------------------------------------------------------

def _md5(text):
    return hashlib.md5(text.encode('utf-8')).hexdigest()


def _digest_params(value):
    params = {}
    item = ''
    quoted = False
    for ch in value + ',':
        if ch == '"':
            quoted = not quoted
        elif ch == ',' and not quoted:
            name, _, v = item.strip().partition('=')
            params[name.strip().lower()] = v.strip()
            item = ''
            continue
        item += ch
    return {k: v.replace('"', '') for k, v in params.items()}


class Auth:
    """Basic or Digest (MD5, with or without qop) as configured by the `auth` knob."""

    def challenge(self, cfg):
        realm = cfg.get('realm', 'printer-sim')
        if cfg.get('scheme', 'basic').lower() == 'basic':
            return 'Basic realm="%s"' % realm
        nonce = base64.b64encode(os.urandom(12)).decode('ascii')
        qop = cfg.get('qop', 'auth')
        text = 'Digest realm="%s", nonce="%s", opaque="%s", algorithm=MD5' % (
            realm, nonce, cfg.get('opaque', 'simopaque'))
        if qop:
            text += ', qop="%s"' % qop
        return text

    def accepts(self, cfg, req):
        value = req.header('authorization') or ''
        scheme, _, rest = value.partition(' ')
        user, password = cfg.get('user', 'admin'), cfg.get('password', 'secret')
        if cfg.get('scheme', 'basic').lower() == 'basic':
            if scheme.lower() != 'basic':
                return False
            try:
                return base64.b64decode(rest.strip()).decode('utf-8') == '%s:%s' % (user, password)
            except (ValueError, UnicodeDecodeError):
                return False
        if scheme.lower() != 'digest':
            return False
        p = _digest_params(rest)
        if p.get('username') != user or p.get('realm') != cfg.get('realm', 'printer-sim'):
            return False
        ha1 = _md5('%s:%s:%s' % (user, p.get('realm'), password))
        ha2 = _md5('%s:%s' % (req.method, p.get('uri', '')))
        if p.get('qop'):
            expect = _md5(':'.join([ha1, p.get('nonce', ''), p.get('nc', ''), p.get('cnonce', ''),
                                    p['qop'], ha2]))
        else:
            expect = _md5('%s:%s:%s' % (ha1, p.get('nonce', ''), ha2))
        return p.get('response', '').lower() == expect


# ---- the handler ------------------------------------------------------------

class PrinterHttp:
    """Answers one printer's HTTP requests arriving on one transport (http, https, probe)."""

    def __init__(self, printer, transport, scheme, port):
        self.p = printer
        self.transport = transport
        self.scheme = scheme
        self.port = port
        self.auth = Auth()

    async def __call__(self, req):
        resp = await self.answer(req)
        resp.pace = self.p.knobs.get('answerBytesPerSecond')
        return resp

    async def answer(self, req):
        p = self.p
        p.settle()
        p.record_request(self.transport, req.method, req.target, req.headers, req.body,
                         '%s:%d' % req.peer[:2] if req.peer else None)
        knobs = p.knobs
        stall = knobs.get('stallSeconds')
        if stall:
            await asyncio.sleep(stall)
        if self.transport == 'probe':
            return self.directed_probe(req)
        if knobs.get('installUnavailable') and p.is_installing():
            return Response(503, headers=[('Retry-After', '5')])
        if knobs.get('fail503', 0) > 0:
            knobs['fail503'] -= 1
            if knobs['fail503'] == 0:
                del knobs['fail503']
            return Response(503, headers=[('Retry-After', '1')])
        auth = knobs.get('auth')
        if auth and not self.auth.accepts(auth, req):
            return Response(401, b'Unauthorized', 'text/plain',
                            [('WWW-Authenticate', self.auth.challenge(auth))])
        path = req.path
        redirect = knobs.get('redirect')
        if redirect:
            cfg = redirect if isinstance(redirect, dict) else {}
            prefix = cfg.get('prefix', '/moved')
            if path.startswith(prefix + '/'):
                path = path[len(prefix):]
            else:
                target = cfg.get('target') or '%s://%s:%d' % (self.scheme, p.address, self.port)
                return Response(int(cfg.get('status', 301)),
                                headers=[('Location', target.rstrip('/') + prefix + req.target)])
        return self.route(req, path)

    def absolute(self, path):
        return '%s://%s:%d%s' % (self.scheme, self.p.address, self.port, path)

    def route(self, req, path):
        p = self.p
        answer = fwupdate.route(self, req, path)
        if answer is None:
            answer = calibration.route(self, req, path)
        if answer is not None:
            return answer
        answer = consumables.route(self, req, path)
        if answer is not None:
            return answer
        rtype = p.resource_for_path(path)
        if req.method in ('GET', 'HEAD'):
            if rtype in docs.BUILDERS:
                return self.document(req, path, rtype, docs.BUILDERS[rtype](p))
            if rtype == docs.JOB_LIST:
                p.refresh_jobs()
                if not p.jobs:
                    return Response(204)
                return self.document(req, path, rtype, docs.job_list(p.jobs),
                                     tag='"%s"' % p.job_list_tag())
            job = p.find_job(path)
            if job is not None:
                return self.document(req, path, 'job:Job', docs.job(job))
            body = p.net.get(path)
            if body is not None:
                return self.document(req, path, None, body)
            return Response(404, b'Not Found', 'text/plain')
        if req.method == 'PUT':
            if rtype == docs.CONFIG_DYN:
                return self.put_config(req, path)
            if rtype == docs.STATUS_DYN:
                return self.put_status(req, path)
            job = p.find_job(path)
            if job is not None:
                return self.put_job(req, path, job)
            written = p.net.put(path, req.body)
            if written is not None:
                return Response(written[0], b'Bad Request' if written[0] == 400 else b'',
                                'text/plain' if written[0] == 400 else None)
        if req.method == 'POST' and rtype == docs.PRINT_DYN:
            return self.post_print(req, path)
        if rtype is not None or p.find_job(path) is not None:
            return Response(405, headers=[('Allow', 'GET, HEAD')])
        return Response(404, b'Not Found', 'text/plain')

    def document(self, req, path, rtype, body, tag=None):
        knobs = self.p.knobs
        tag = tag or etag_of(body)
        if etag_matches(req.header('if-none-match'), tag):
            return Response(304, headers=[('ETag', tag)])
        if knob_applies(knobs.get('wrongRoot'), path):
            body = (docs.product_status_dyn(self.p) if rtype == docs.CONFIG_DYN
                    else docs.product_config_dyn(self.p))
        if knob_applies(knobs.get('malformedXml'), path):
            body = body.rstrip()[:-1] + b'<&'
        resp = Response(200, body, XML, [('ETag', tag)])
        for knob, framing in (('chunked', 'chunked'), ('unsized', 'unsized'),
                              ('hugeContentLength', 'huge'), ('closeMidBody', 'closeMid')):
            if knob_applies(knobs.get(knob), path):
                resp.framing = framing
        return resp

    def _written(self, req, path, rtype, root, applied):
        self.p.puts.append({'method': req.method, 'path': path, 'resource': rtype,
                            'root': local(root.tag) if root is not None else None,
                            'applied': applied})

    def put_config(self, req, path):
        root = parse_xml(req.body)
        if root is None or local(root.tag) != 'ProductConfigDyn':
            self._written(req, path, docs.CONFIG_DYN, root, None)
            return Response(400, b'Bad Request', 'text/plain')
        applied = {}
        for settings in root:
            if local(settings.tag) != 'ProductSettings':
                continue
            for child in settings:
                name = local(child.tag)
                if name == 'ProductLanguage':
                    for sub in child:
                        if local(sub.tag) == 'DeviceLanguage':
                            applied['DeviceLanguage'] = (sub.text or '').strip()
                else:
                    applied[name] = (child.text or '').strip()
                    if name == 'CountryAndRegionName' and 'PEID' in child.attrib:
                        applied['CountryAndRegionNamePEID'] = child.attrib['PEID']
        self.p.settings.update(applied)
        self._written(req, path, docs.CONFIG_DYN, root, applied)
        return Response(204, headers=[('ETag', etag_of(docs.product_config_dyn(self.p)))])

    def put_status(self, req, path):
        root = parse_xml(req.body)
        if root is None or local(root.tag) != 'ProductStatusDyn':
            self._written(req, path, docs.STATUS_DYN, root, None)
            return Response(400, b'Bad Request', 'text/plain')
        acknowledged = [(e.text or '').strip() for e in root.iter()
                        if local(e.tag) == 'ProductStatusAlertID']
        p = self.p
        before = len(p.alerts)
        p.alerts = [a for a in p.alerts if a['id'] not in acknowledged]
        if len(p.alerts) != before:
            p.alert_modification += 1
        self._written(req, path, docs.STATUS_DYN, root, {'acknowledged': acknowledged})
        return Response(204, headers=[('ETag', etag_of(docs.product_status_dyn(p)))])

    def put_job(self, req, path, job):
        root = parse_xml(req.body)
        state = child_text(root, 'Job', 'JobState')
        self._written(req, path, 'job:Job', root, {'JobState': state})
        if state not in JOB_STATES:
            return Response(400, b'Bad Request', 'text/plain')
        if knob_applies(self.p.knobs.get('refuseJobCancel'), path):
            return Response(409, b'Conflict', 'text/plain')
        if job.state not in ('Completed', 'Canceled'):
            self.p.set_job_state(job, state)
        return Response(204, headers=[('ETag', '"%s"' % job.update_tag)])

    def post_print(self, req, path):
        root = parse_xml(req.body)
        job_type = child_text(root, 'InternalPrintDyn', 'JobType')
        self._written(req, path, docs.PRINT_DYN, root, {'JobType': job_type})
        if job_type not in self.p.print_types:
            return Response(400, b'Bad Request', 'text/plain')
        job = self.p.start_job(job_type)
        return Response(201, headers=[('Location', self.absolute(job.url)),
                                      ('ETag', '"%s"' % job.update_tag)])

    def directed_probe(self, req):
        if req.method != 'POST' or req.path != DIRECTED_PROBE_PATH:
            return Response(404, b'Not Found', 'text/plain')
        answer = wsd.answer(self.p, req.body, directed=True)
        if answer is None:
            return Response(400, b'Bad Request', 'text/plain')
        return Response(200, answer, 'application/soap+xml; charset=utf-8')
