#!/usr/bin/env python3
"""Draws the program's test page as an enhanced metafile and writes it, with
the program's resource table, as one C++ source (ZRDeviceModel::
FindProgramResource). The page: a frame, the title, a line that says how it
was printed, and a bar of colour fields. Only records the program's metafile
player knows are written (header, pens, brushes, a font, object selection and
deletion, rectangles, background mode, text colour, UTF-16 text, end of file).

  gen_testpage.py --id 101 --out TestPageResources.cpp [--emf page.emf]
"""
import argparse
import os
import struct

# Reference device: 1000 x 1414 pixels on 200 x 282.8 mm (the A4 shape).
DEVICE = (1000, 1414)
MILLIMETRES = (200, 283)

EMR_HEADER, EMR_EOF, EMR_SETBKMODE, EMR_SETTEXTCOLOR = 1, 14, 18, 24
EMR_SELECTOBJECT, EMR_CREATEPEN, EMR_CREATEBRUSHINDIRECT, EMR_DELETEOBJECT = 37, 38, 39, 40
EMR_RECTANGLE, EMR_EXTCREATEFONTINDIRECTW, EMR_EXTTEXTOUTW = 43, 82, 84
NULL_PEN = 0x80000008
NULL_BRUSH = 0x80000005
TRANSPARENT = 1
ENHMETA_SIGNATURE = 0x464D4520


def rgb(r, g, b):
    return r | (g << 8) | (b << 16)


class Metafile:
    def __init__(self):
        self.records = []
        self.handles = 1  # index 0 is the metafile itself

    def record(self, kind, payload=b''):
        self.records.append(struct.pack('<II', kind, 8 + len(payload)) + payload)

    def new_handle(self):
        self.handles += 1
        return self.handles - 1

    def pen(self, width, colour):
        h = self.new_handle()
        self.record(EMR_CREATEPEN, struct.pack('<IIiiI', h, 0, width, 0, colour))
        return h

    def brush(self, colour):
        h = self.new_handle()
        self.record(EMR_CREATEBRUSHINDIRECT, struct.pack('<IIII', h, 0, colour, 0))
        return h

    def font(self, height, weight, face):
        h = self.new_handle()
        name = face.encode('utf-16-le').ljust(64, b'\0')
        logfont = struct.pack('<iiiiiBBBBBBBB', -height, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0) + name
        self.record(EMR_EXTCREATEFONTINDIRECTW, struct.pack('<I', h) + logfont)
        return h

    def select(self, h):
        self.record(EMR_SELECTOBJECT, struct.pack('<I', h))

    def delete(self, h):
        self.record(EMR_DELETEOBJECT, struct.pack('<I', h))

    def rectangle(self, left, top, right, bottom):
        self.record(EMR_RECTANGLE, struct.pack('<iiii', left, top, right, bottom))

    def text(self, x, y, height, text):
        chars = text.encode('utf-16-le')
        padded = chars.ljust((len(chars) + 3) // 4 * 4, b'\0')
        advance = int(height * 0.6)
        count = len(text)
        bounds = (x, y, x + advance * count, y + height)
        header = 8 + 16 + 12 + 40
        emrtext = struct.pack('<iiIIIiiiiI', x, y, count, header, 0, *bounds, header + len(padded))
        dx = struct.pack('<%di' % count, *([advance] * count))
        self.record(EMR_EXTTEXTOUTW, struct.pack('<iiiiIff', *bounds, 1, 0.0, 0.0) + emrtext + padded + dx)

    def bytes(self):
        self.record(EMR_EOF, struct.pack('<III', 0, 16, 20))
        body = b''.join(self.records)
        frame = (0, 0, MILLIMETRES[0] * 100 - 1, MILLIMETRES[1] * 100 - 1)
        bounds = (0, 0, DEVICE[0] - 1, DEVICE[1] - 1)
        header = struct.pack('<II4i4iIIIIHHIIIiiii', EMR_HEADER, 88, *bounds, *frame, ENHMETA_SIGNATURE,
                             0x10000, 88 + len(body), len(self.records) + 1, self.handles, 0, 0, 0, 0,
                             *DEVICE, *MILLIMETRES)
        return header + body


def draw_page():
    emf = Metafile()
    emf.record(EMR_SETBKMODE, struct.pack('<I', TRANSPARENT))
    frame = emf.pen(8, rgb(0, 0, 0))
    emf.select(frame)
    emf.select(NULL_BRUSH)
    emf.rectangle(20, 20, DEVICE[0] - 20, DEVICE[1] - 20)
    emf.select(NULL_PEN)
    emf.delete(frame)

    title = emf.font(56, 700, 'Sans')
    emf.select(title)
    emf.record(EMR_SETTEXTCOLOR, struct.pack('<I', rgb(0, 0, 0)))
    emf.text(80, 90, 56, 'Tessfold test page')
    emf.delete(title)
    body = emf.font(26, 400, 'Sans')
    emf.select(body)
    emf.record(EMR_SETTEXTCOLOR, struct.pack('<I', rgb(64, 64, 64)))
    emf.text(80, 190, 26, 'This page came through the operating system\'s print spooler.')
    emf.text(80, 230, 26, 'Every colour field below should be printed evenly.')
    emf.delete(body)

    colours = [rgb(0, 255, 255), rgb(255, 0, 255), rgb(255, 255, 0), rgb(0, 0, 0),
               rgb(255, 0, 0), rgb(0, 160, 0), rgb(0, 0, 255)]
    width = (DEVICE[0] - 160) // len(colours)
    for i, colour in enumerate(colours):
        field = emf.brush(colour)
        emf.select(field)
        emf.rectangle(80 + i * width, 320, 80 + (i + 1) * width, 480)
        emf.delete(field)
    return emf.bytes()


def byte_lines(data, per_line=16):
    for start in range(0, len(data), per_line):
        yield '    ' + ', '.join(f'0x{b:02X}' for b in data[start:start + per_line]) + ','


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--id', type=int, required=True)
    parser.add_argument('--out', required=True)
    parser.add_argument('--emf')
    args = parser.parse_args()
    page = draw_page()
    if args.emf:
        with open(args.emf, 'wb') as f:
            f.write(page)
    lines = ['// Generated by tools/testpage/gen_testpage.py; do not edit.',
             '#include "devicemodel/configadaptors/ProgramResources.h"', '', '#include <cwchar>', '',
             'namespace ZRDeviceModel {', 'namespace {', '', 'const BYTE kTestPage[] = {']
    lines.extend(byte_lines(page))
    lines += ['};', '', 'struct Resource {', '    const wchar_t* type;', '    WORD id;', '    const BYTE* data;',
              '    DWORD size;', '};', '',
              'const Resource kResources[] = {',
              f'    {{L"EMFDATA", {args.id}, kTestPage, sizeof(kTestPage)}},', '};', '', '}  // namespace', '',
              'bool FindProgramResource(const wchar_t* type, WORD id, const BYTE** data, DWORD* size)', '{',
              '    for (const Resource& resource : kResources) {',
              '        if (resource.id == id && std::wcscmp(resource.type, type) == 0) {',
              '            *data = resource.data;', '            *size = resource.size;', '            return true;',
              '        }', '    }', '    return false;', '}', '', '}  // namespace ZRDeviceModel', '']
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines))


if __name__ == '__main__':
    main()
