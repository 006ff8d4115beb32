"""A small HTTP/1.1 server on asyncio streams, with the body framings the fault knobs need."""

import asyncio
import http
import sys
import traceback

MAX_BODY = 64 * 1024 * 1024
IDLE_SECONDS = 60
CHUNK = 256
HUGE_LENGTH = 99999999999


class BadRequest(Exception):
    pass


class Request:
    __slots__ = ('method', 'target', 'path', 'query', 'version', 'headers', 'body', 'peer',
                 'local')

    def __init__(self, method, target, version, headers, body, peer, local):
        self.method = method
        self.target = target
        self.path, _, self.query = target.partition('?')
        self.version = version
        self.headers = headers  # list of (name, value) in arrival order
        self.body = body
        self.peer = peer
        self.local = local

    def header(self, name):
        name = name.lower()
        for k, v in self.headers:
            if k.lower() == name:
                return v
        return None


class Response:
    """status, headers and body; `framing` is sized, chunked, unsized, huge or closeMid; `pace`."""

    def __init__(self, status, body=b'', content_type=None, headers=None):
        self.status = status
        self.body = body
        self.headers = list(headers or [])
        if content_type and body:
            self.headers.append(('Content-Type', content_type))
        self.framing = 'sized'
        self.close = False
        self.pace = None  # bytes a second: the answer trickles out


def _reason(status):
    try:
        return http.HTTPStatus(status).phrase
    except ValueError:
        return 'Status'


async def _read_body(reader, headers_get):
    te = headers_get('transfer-encoding')
    if te and te.strip().lower() == 'chunked':
        parts = []
        total = 0
        while True:
            line = await reader.readuntil(b'\r\n')
            size = int(line.split(b';', 1)[0].strip() or b'0', 16)
            if size == 0:
                while (await reader.readuntil(b'\r\n')) != b'\r\n':
                    pass
                return b''.join(parts)
            total += size
            if total > MAX_BODY:
                raise BadRequest('body too large')
            parts.append(await reader.readexactly(size))
            await reader.readexactly(2)
    length = headers_get('content-length')
    if length is None:
        return b''
    try:
        n = int(length)
    except ValueError:
        raise BadRequest('bad Content-Length')
    if n < 0 or n > MAX_BODY:
        raise BadRequest('bad Content-Length')
    return await reader.readexactly(n)


async def read_request(reader, writer, peer, local):
    """The next request, or None at a clean end of the connection."""
    try:
        head = await asyncio.wait_for(reader.readuntil(b'\r\n\r\n'), IDLE_SECONDS)
    except (asyncio.IncompleteReadError, asyncio.TimeoutError, ConnectionError):
        return None
    except asyncio.LimitOverrunError:
        raise BadRequest('header too long')
    lines = head.decode('latin-1').split('\r\n')
    parts = lines[0].split(' ')
    if len(parts) != 3 or not parts[2].startswith('HTTP/'):
        raise BadRequest('bad request line')
    headers = []
    for line in lines[1:]:
        if not line:
            continue
        name, sep, value = line.partition(':')
        if not sep:
            raise BadRequest('bad header line')
        headers.append((name.strip(), value.strip()))
    req = Request(parts[0], parts[1], parts[2], headers, b'', peer, local)
    if (req.header('expect') or '').lower() == '100-continue':
        writer.write(b'HTTP/1.1 100 Continue\r\n\r\n')
        await writer.drain()
    req.body = await _read_body(reader, req.header)
    return req


async def write_response(writer, req, resp):
    """Send `resp`; answers whether the connection may carry another request."""
    status = resp.status
    lines = ['HTTP/1.1 %d %s' % (status, _reason(status))]
    lines += ['%s: %s' % (k, v) for k, v in resp.headers]
    body = resp.body if (req is None or req.method != 'HEAD') else b''
    no_body = status in (204, 304) or 100 <= status < 200
    framing = resp.framing
    keep = not resp.close and framing in ('sized', 'chunked')
    if req is not None and (req.header('connection') or '').lower() == 'close':
        keep = False
    if req is not None and req.version == 'HTTP/1.0':
        keep = False
    if no_body:
        pass
    elif framing == 'chunked':
        lines.append('Transfer-Encoding: chunked')
    elif framing == 'unsized':
        pass
    elif framing == 'huge':
        lines.append('Content-Length: %d' % HUGE_LENGTH)
    else:
        lines.append('Content-Length: %d' % len(resp.body))
    if not keep:
        lines.append('Connection: close')
    out = [('\r\n'.join(lines) + '\r\n\r\n').encode('latin-1')]
    if not no_body and body:
        if framing == 'chunked':
            for i in range(0, len(body), CHUNK):
                piece = body[i:i + CHUNK]
                out.append(b'%x\r\n%s\r\n' % (len(piece), piece))
            out.append(b'0\r\n\r\n')
        elif framing == 'closeMid':
            out.append(body[:len(body) // 2])
        else:
            out.append(body)
    elif not no_body and framing == 'chunked':
        out.append(b'0\r\n\r\n')
    data = b''.join(out)
    if resp.pace:
        # A tenth of a second's worth at a time, the header too.
        step = max(1, resp.pace // 10)
        for i in range(0, len(data), step):
            writer.write(data[i:i + step])
            await writer.drain()
            await asyncio.sleep(0.1)
    else:
        writer.write(data)
    await writer.drain()
    return keep


async def serve_connection(reader, writer, handler):
    """Answer requests on one connection with `handler(request) -> Response` until it ends."""
    peer = writer.get_extra_info('peername')
    local = writer.get_extra_info('sockname')
    try:
        while True:
            try:
                req = await read_request(reader, writer, peer, local)
            except BadRequest as e:
                await write_response(writer, None, _closing(Response(400, str(e).encode())))
                break
            except (asyncio.IncompleteReadError, ConnectionError):
                break
            if req is None:
                break
            try:
                resp = await handler(req)
            except Exception:
                traceback.print_exc(file=sys.stderr)
                resp = _closing(Response(500, b'Internal Server Error', 'text/plain'))
            if not await write_response(writer, req, resp):
                break
    except (ConnectionError, asyncio.CancelledError, OSError):
        pass
    finally:
        try:
            writer.close()
        except Exception:
            pass


def _closing(resp):
    resp.close = True
    return resp
