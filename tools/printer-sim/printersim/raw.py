"""Raw TCP 9100: the printer takes a firmware file and starts installing it."""

import asyncio
import hashlib
import socket

HEAD_BYTES = 4096
READ_TIMEOUT = 120
TALK_EVERY = 256 * 1024
PACED_RECEIVE_BUFFER = 8192


async def serve_raw(p, reader, writer):
    peer = writer.get_extra_info('peername')
    peer_text = '%s:%d' % peer[:2] if peer else None
    digest = hashlib.sha256()
    length = 0
    head = bytearray()
    complete = False
    limit = p.knobs.get('closeMidUpload')
    stall = p.knobs.get('uploadStallSeconds')
    pace = p.knobs.get('uploadBytesPerSecond')
    started = asyncio.get_running_loop().time()
    if pace:
        # A small window, opened as it reads: a slow printer holds little.
        sock = writer.get_extra_info('socket')
        if sock is not None:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, PACED_RECEIVE_BUFFER)
    talk = p.knobs.get('rawTalkBack')
    talked_at = 0
    try:
        if talk:
            # As printers report their status on the raw port, whether or not it is read.
            writer.write(talk.encode('utf-8'))
        while True:
            chunk = await asyncio.wait_for(reader.read(max(1, pace // 10) if pace else 65536), READ_TIMEOUT)
            if not chunk:
                complete = True
                break
            if limit is not None and length + len(chunk) >= limit:
                chunk = chunk[:max(0, limit - length)]
                digest.update(chunk)
                length += len(chunk)
                writer.transport.abort()
                break
            digest.update(chunk)
            length += len(chunk)
            if talk and length - talked_at >= TALK_EVERY:
                talked_at = length - length % TALK_EVERY
                writer.write(talk.encode('utf-8'))
            if len(head) < HEAD_BYTES:
                head += chunk[:HEAD_BYTES - len(head)]
            if stall:
                await asyncio.sleep(stall)
                stall = None
            if pace:
                await asyncio.sleep(max(0.0, started + length / pace - asyncio.get_running_loop().time()))
    except (asyncio.TimeoutError, ConnectionError, OSError):
        pass
    finally:
        p.firmware_received(length, digest.hexdigest(), bytes(head), complete, peer_text)
        try:
            writer.close()
        except Exception:
            pass
