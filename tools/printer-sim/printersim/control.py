"""The control channel: a JSON HTTP API on 127.0.0.1 to read and steer the fleet.

  GET    /printers                       summary of every printer
  GET    /printers/<key>                 full state (key: index, address or serial number)
  GET    /printers/<key>/requests?since=N  HTTP and discovery requests received (seq > N)
  GET    /printers/<key>/uploads         firmware files received (length, sha256, ...)
  GET    /printers/<key>/puts            documents written with PUT/POST and what they changed
  DELETE /printers/<key>/requests        forget requests, uploads and writes
  POST   /printers/<key>/knobs           merge fault knobs ({"name": value}, null removes)
  POST   /printers/<key>/state           change state (firmwareRevision, statuses, alerts, ...)
  POST   /printers/<key>/jobs/<n>        {"seconds": S}: job n completes S seconds from now (null: never)
  POST   /printers/<key>/hello           send a Hello ({"target": "127.0.0.1:port"} optional)
  POST   /printers/<key>/bye             send a Bye (same body)
"""

import json
from urllib.parse import parse_qs

from .printer import ConfigError
from .webserver import Response


def _json(status, value):
    return Response(status, json.dumps(value, indent=1).encode('utf-8'),
                    'application/json')


class Control:
    def __init__(self, fleet):
        self.fleet = fleet

    def find(self, key):
        for p in self.fleet.printers:
            if key in (str(p.index), p.address, p.serial):
                return p
        return None

    async def __call__(self, req):
        try:
            return await self.route(req)
        except (ConfigError, ValueError, TypeError, KeyError) as e:
            return _json(400, {'error': str(e)})

    async def route(self, req):
        parts = [x for x in req.path.split('/') if x]
        if parts == ['printers'] and req.method == 'GET':
            return _json(200, [p.summary() for p in self.fleet.printers])
        if len(parts) < 2 or parts[0] != 'printers':
            return _json(404, {'error': 'unknown path'})
        p = self.find(parts[1])
        if p is None:
            return _json(404, {'error': 'no printer %r' % parts[1]})
        what = parts[2] if len(parts) > 2 else ''
        body = json.loads(req.body.decode('utf-8') or '{}') if req.body else {}
        if req.method == 'GET':
            if what == '':
                return _json(200, p.details())
            if what == 'requests':
                since = int(parse_qs(req.query).get('since', ['0'])[0])
                return _json(200, [r for r in p.requests if r['seq'] > since])
            if what == 'uploads':
                return _json(200, p.uploads)
            if what == 'puts':
                return _json(200, p.puts)
        elif req.method == 'DELETE' and what == 'requests':
            p.clear_records()
            return _json(200, {'ok': True})
        elif req.method == 'POST':
            if not isinstance(body, dict):
                raise ValueError('expected a JSON object')
            if what == 'knobs':
                p.set_knobs(body)
                return _json(200, p.knobs)
            if what == 'state':
                p.set_state(body)
                return _json(200, p.details())
            if what == 'jobs' and len(parts) == 4:
                return _json(200, p.time_job(int(parts[3]), body.get('seconds')).as_json())
            if what in ('hello', 'bye'):
                sent = await self.fleet.announce(p, 'Hello' if what == 'hello' else 'Bye',
                                                 body.get('target'))
                return _json(200, {'sent': sent})
        return _json(404, {'error': 'unknown request'})
