#!/usr/bin/env python3
"""Writes the seed inputs of one fuzz target into a folder, for the formats that no installed
tool writes. The files are laid out as the readers' tests build their fixtures, with the input
prefixes the fuzz targets expect (see the comment at the top of each target).

    fuzz_seeds.py <target> <folder>
"""
import os
import struct
import sys


def u16(v):
    return struct.pack('<H', v & 0xFFFF)


def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


# ---- archives and discs ----

def pak():
    def entry(name, data, size, method=0, flags=0):
        return struct.pack('<IIIBB4s13s5s', 0, len(data), size, method, flags, b'', name.encode(), b'') + data

    def archive(entries):
        first = 4 + 4 * len(entries)
        offs, body = [], b''
        for e in entries:
            offs.append(first + len(body))
            body += e
        return u32(0) + b''.join(u32(o) for o in offs) + body

    six = bytes([3, 0xF5, 0xF5, 0xF5, 0xF5])
    return {
        'stored.pak': archive([entry('A.TXT', b'hello', 5), entry('B.TXT', b'', 0)]),
        'imploded.pak': archive([entry('I.DAT', six + six + bytes(range(64)), 300, 1, 2)]),
        'stream.bin': bytes([0x81]) + six + six + bytes(range(200)),
    }


def mds():
    # (mode, point, sector size, start sector, start offset, pregap, length)
    def descriptor(tracks):
        n = len(tracks)
        d = bytearray(0x58 + 24 + 80 * n + 8 * n)
        d[0:16] = b'MEDIA DESCRIPTOR'
        d[0x10], d[0x11] = 1, 5
        d[0x14:0x16] = u16(1)
        d[0x50:0x54] = u32(0x58)
        d[0x58 + 10] = n
        blocks = 0x58 + 24
        d[0x58 + 20:0x58 + 24] = u32(blocks)
        for i, (mode, point, sector, start, offset, pregap, length) in enumerate(tracks):
            b = blocks + 80 * i
            extra = blocks + 80 * n + 8 * i
            d[b], d[b + 4] = mode, point
            d[b + 12:b + 16] = u32(extra)
            d[b + 16:b + 18] = u16(sector)
            d[b + 36:b + 40] = u32(start)
            d[b + 40:b + 48] = struct.pack('<Q', offset)
            d[extra:extra + 4] = u32(pregap)
            d[extra + 4:extra + 8] = u32(length)
        return bytes(d)

    return {
        'audio.mds': descriptor([(0xA9, 1, 2352, 0, 0, 150, 40)]),
        'two.mds': descriptor([(0x00, 0xA0, 0, 0, 0, 0, 0), (0xA9, 2, 2352, 20, 20 * 2352, 0, 20),
                               (0xAA, 1, 2352, 0, 0, 0, 20)]),
        'mode2.mds': descriptor([(0xAB, 1, 2448, 0, 0, 0, 30)]),
    }


# ---- pictures, fonts, palettes, sprites ----

def flic():
    w, h = 8, 4
    image = bytes((x * 3 + y * 5) % 256 for y in range(h) for x in range(w))

    def chunk(kind, data):
        data = data + b'\0' * (len(data) & 1)
        return u32(len(data) + 6) + u16(kind) + data

    def record(chunks, kind=0xF1FA):
        body = b''.join(chunks)
        return u32(16 + len(body)) + u16(kind) + u16(len(chunks)) + bytes(8) + body

    def file(records, flc=True):
        head = bytearray(128)
        head[4:6] = u16(0xAF12 if flc else 0xAF11)
        head[6:8] = u16(len(records))
        head[8:10], head[10:12], head[12:14] = u16(w), u16(h), u16(8)
        head[16:20] = u32(70 if flc else 5)
        if flc:
            head[80:84] = u32(128)
        data = bytes(head) + b''.join(records)
        return u32(len(data)) + data[4:]

    colors = u16(1) + bytes([0, 4]) + bytes(range(12))
    # Byte runs of the published format: a packet count, then literal runs (negative counts).
    brun = b''.join(bytes([1, 256 - w]) + image[y * w:(y + 1) * w] for y in range(h))
    # The line-buffer byte runs: per row a packet count, then literals (negative) or fills.
    brun_lines = b''.join(bytes([2, 256 - 3]) + image[y * w:y * w + 3] + bytes([5, y]) for y in range(h))
    delta_fli = u16(1) + u16(2) + bytes([1, 2, 3, 9, 9, 9]) + bytes([1, 0, 256 - 4, 7])
    delta_flc = u16(2) + u16(0xFFFF) + u16(1) + bytes([2, 1, 5, 6]) + u16(0x8003) + u16(1) + bytes([0, 255, 1, 2])
    return {
        'frames.flc': file([record([chunk(4, colors), chunk(15, brun)]), record([chunk(12, delta_fli)]),
                            record([chunk(7, delta_flc)]), record([chunk(13, b'')]), record([chunk(16, image)]),
                            record([], 0xF100)]),
        'lines.fli': file([record([chunk(11, colors), chunk(15, brun_lines)]), record([chunk(15, brun_lines)])],
                          flc=False),
    }


def mux():
    def chunks(specs):
        return b''.join(bytes([kind, 0]) + u32(len(payload)) + payload for kind, payload in specs)

    def video(blocks, width=8, height=4, rate=11025):
        n = len(blocks)
        head = u32(0xAA07) + u16(32 + 4 * n) + u16(n) + u32(0x12345678) + u16(6) + u16(rate) + u32(0) + u16(4096)
        head += u32(65536) + u16(0) + u16(width) + u16(height)
        table = bytearray(b'\xff' * 4 * n)
        body = b''
        for i, block in enumerate(blocks):
            table[4 * i:4 * i + 4] = u32(len(head) + len(table) + len(body))
            body += chunks(block)
        return head + bytes(table) + body

    palette = bytes(i % 64 for i in range(768))
    # Raw streams: a control word of zero bits draws each pixel once.
    raw = bytes([0]) + u32(0) + u32(4) + u32(32) + bytes(4) + bytes(range(32))
    # Packed pixels: 32 literal bytes, then the control stream.
    packed = bytes([1]) + u32(0) + u32(0) + u32(32) + bytes(range(32)) + bytes(4)
    # Packed frame data: a word of one-bits (literal runs of nibble + 1 bytes), then the bytes.
    frame_data = bytes(4) + bytes(range(32))
    # Three literal runs of 16, 16 and 4 bytes: nibbles 15, 15 (one byte) and 3 (the next).
    literal_runs = u32(0xFFFF0000) + b'\xff' + frame_data[:32] + b'\x30' + frame_data[32:]
    packed_frame = bytes([4]) + u32(0) + u32(4) + u32(32) + literal_runs
    unchanged = bytes([8]) + bytes(12)
    return {
        'raw.mux': video([[(0x65, palette), (0x64, raw), (0x06, bytes(range(100)))], [(0x64, unchanged), (0x01, b'')]]),
        'packed.mux': video([[(0x70, palette), (0x6F, packed), (0x07, bytes(50))], [(0x64, packed_frame)]]),
    }


def lbm():
    def iff(form, chunks):
        body = form + b''.join(cid + struct.pack('>I', len(data)) + data + b'\0' * (len(data) & 1)
                               for cid, data in chunks)
        return b'FORM' + struct.pack('>I', len(body)) + body

    def bmhd(w, h, planes, compression, masking=0):
        return struct.pack('>HHhhBBBBHBBhh', w, h, 0, 0, planes, masking, compression, 0, 0, 1, 1, w, h)

    cmap = bytes(range(48))
    # 10 x 2 pixels in 2 bitplanes: each plane row is one 16-bit word.
    planes = bytes([0xAA, 0x40, 0x55, 0x80, 0xF0, 0x00, 0x0F, 0xC0])
    packed = bytes([3]) + planes[:4] + bytes([255, 0x11]) + bytes([1, 0x22, 0x33])
    pbm = bytes(range(12))
    head = bytearray(32)
    head[0:12] = b'PICTURE.256\0'
    head[26:28], head[28:30] = u16(3), u16(5)
    return {
        'planes.lbm': b'\0' + iff(b'ILBM', [(b'BMHD', bmhd(10, 2, 2, 0)), (b'CMAP', cmap), (b'BODY', planes)]),
        'packed.lbm': b'\0' + iff(b'ILBM', [(b'BMHD', bmhd(10, 2, 2, 1)), (b'CMAP', cmap), (b'BODY', packed)]),
        'chunky.lbm': b'\0' + iff(b'PBM ', [(b'BMHD', bmhd(6, 2, 8, 0)), (b'BODY', pbm)]),
        'picture.256': b'\1' + bytes(head) + bytes(range(15)),
    }


def font():
    glyphs8 = b''.join(bytes((g * 17 + r * 3) & 0xFF if g else 0 for r in range(8)) for g in range(24))
    glyphs16 = b''.join(bytes((g * 29 + r) & 0xFF if g else 0 for r in range(32)) for g in range(12))
    return {'large.m16': b'\0' + glyphs16, 'large.m08': b'\1' + glyphs8, 'small.m08': b'\3' + glyphs8[:64]}


def palette():
    return {
        'game.pal': b'\0' + bytes(i % 256 for i in range(768)),
        'banks.col': b'\1' + bytes(i % 64 for i in range(2 * 768)),
    }


def sprites():
    tile = bytearray(4096)
    sheet = bytearray()
    # Sheet 1 holds sprites 64..127; a few of them get pictures of different heights.
    for k, height in enumerate([4, 0, 7, 2]):
        sprite = 64 + k
        tile[4 * sprite:4 * sprite + 4] = u32(len(sheet))
        tile[2048 + 2 * sprite:2048 + 2 * sprite + 2] = u16(k * 3)
        tile[3072 + 2 * sprite:3072 + 2 * sprite + 2] = u16(height)
        sheet += bytes((46 + i) % 256 for i in range(32 * height))
    return {'sheet1.dat': b'\1' + bytes(tile) + bytes(sheet)}


# ---- texts ----

def t6fmt():
    return {
        'windows.fmt': (b'; layouts\r\n@007,320,200,\r\n0,010,020,HELLO,\r\nC,001,002,003,004,OK,trailing\r\n'
                        b'L,001,002,003,004,005,006,\r\nP,009,008,007,\r\n\r\nI,001,002,003\r\nI,\r\n'
                        b'E,000,000,100,012,,\r\n@000,100,050,M,001,002,003,004,\n4,005,006,\x62\x69,\n\x1a'),
        'pairs.fmt': b'\x80\x80@001,002,003,\n0,001,002,\xe9@,\nA,1\n',
    }


def fmt_window():
    # The first byte chooses satellite stage and hit base; then the window tables.
    seeds = {name: b'\x0b' + data for name, data in t6fmt().items()}
    windows = b''.join(b'@%03d,040,030,\r\n' % i for i in range(70))
    seeds['strips.fmt'] = (b'\x06' + windows + b'@070,300,040,\r\n0,000,000,AB,\r\n3,000,020,ABCD,\r\n'
                           b'I,010,002,040,030,300,103,005,\r\nJ,060,002,090,030,545,000,000,750,999,288\r\n'
                           b'b,100,000,040,020,TOOLONGTEXT,\r\nL,001,001,200,030,020,007,\r\n6,005,005,\x66\x67,\r\n')
    return seeds


def message_table():
    def table(size, texts, end=b''):
        records = b''
        for i, text in enumerate(texts):
            field = (text + b'\0').ljust(size - 4, b' ')[:size - 4]
            records += b'%02d' % (i % 100) + field + b'\r\n'
        return bytes([size]) + records + end

    return {
        'forty.msg': table(40, [b'HELLO', b'GOOD DAY', b'\x5b\x5c\x5d', b'']),
        'short.msg': table(12, [b'ABCDEFGH', b'NO NUL HERE!'], b'\x1a'),
    }


# ---- music ----

def adlib():
    def song(instruments, tracks, melodic=False, bd_flags=0):
        b = bytearray(b'ADLM' + bytes(4) + bytes(44) + u16(62) + bytes(6) + bytes([bd_flags, 1 if melodic else 0]))
        for i in instruments:
            b += i
        for voice, events in tracks:
            b[8 + 4 * voice:12 + 4 * voice] = u32(len(b))
            b += events
        return bytes(b)

    instrument = bytes([0, 0x28, 0x21, 0x0E, 0x01, 0xF2, 0x34, 0x28, 0x22, 0x00, 0x02, 0xF3, 0x45])
    # Instrument, attenuation, fine tune, note, a wait of 3 ticks, a note off, the end.
    melody = bytes([0x03, 0, 0x04, 8, 0x05, 3, 0x82, 0x24, 0x01, 3, 0, 0x82, 0xA4, 0x01, 2, 0, 0x00])
    drum = bytes([0x03, 1, 0x82, 0x30, 0x01, 4, 0, 0x00])
    return {
        'melodic.adl': b'\0' + song([instrument, instrument], [(0, melody), (3, melody)], melodic=True),
        'rhythm.adl': b'\1' + song([instrument, instrument], [(1, melody), (6, drum), (8, drum), (10, drum)],
                                   bd_flags=0x0A),
    }


def voc():
    # Blocks sox does not write (silence, text, markers, repeats, continuations), and a block 9
    # whose length covers its samples (sox writes 16-bit blocks 8 bytes short).
    def block(kind, payload):
        return bytes([kind]) + struct.pack('<I', len(payload))[:3] + payload

    head = b'Creative Voice File\x1a' + u16(26) + u16(0x010A) + u16(0x1129)
    tc = 256 - 1000000 // 11025
    extended_tc = 65536 - 256000000 // 22050
    return {
        'blocks.voc': head + block(5, b'hi\0') + block(6, u16(2)) + block(1, bytes([tc, 0]) + bytes(range(128, 160)))
                      + block(3, u16(20) + bytes([tc])) + block(7, b'') + block(4, u16(1)) + b'\0',
        'extended.voc': head + block(8, u16(extended_tc) + bytes([0, 1])) + block(1, bytes([0, 0]) + bytes(range(16)))
                        + block(2, bytes(range(100, 116))) + b'\0',
        'sixteen.voc': head + block(9, u32(22050) + bytes([16, 2]) + u16(4) + bytes(4) + bytes(range(64))) + b'\0',
    }


# ---- map and program files (the test kit's map folders) ----

def map_data():
    sizes = [('MB', 16384), ('MR', 32768), ('MH', 16384), ('MA', 16384), ('DB', 8192), ('DR', 12288), ('DC', 3072),
             ('AV', 7168), ('AT', 3328)]
    files = {name: bytearray(size) for name, size in sizes}
    files['DB'][:] = b'\xff' * 8192
    files['DR'][:] = b'\xff' * 12288
    # A few cell types with sprites on some levels, tracks, heights, and one vehicle with two cars.
    for t, (sprite, level) in enumerate([(10, 0), (54, 1), (168, 0), (179, 2), (48, 0)], start=1):
        files['DB'][16 * t + level] = sprite
    for e in range(1, 4):
        files['DR'][12 * e + e] = 100 + e
    for y in range(0, 128, 7):
        for x in range(0, 128, 5):
            i = y * 128 + x
            files['MB'][i] = (x + y) % 6
            files['MR'][2 * i:2 * i + 2] = u16(((x * y) % 4) | ((y % 4) << 14))
            files['MH'][i] = (x + 2 * y) % 64
    files['AV'][32:40] = b'FUZZLAND'
    files['AV'][6:8] = u16(1930)
    record = bytearray(64)
    record[0], record[1], record[23] = 1, 3, 2
    record[2:8] = bytes([10, 20, 1, 11, 20, 1])
    record[39:44] = bytes([5, 6, 255, 255, 255])
    files['AT'][0:64] = record
    folder = b''.join(bytes(files[name]) for name, _ in sizes)
    return {'folder.map': b'\1' + folder, 'small.map': b'\x3f' + bytes(range(1, 200))}


def exe_tables():
    # Layouts 0..3 with the kit's default content, one with a header of a different size, one cut
    # short, and one whose edits change a building's footprint and a satellite stage.
    seeds = {'layout%d.exe' % i: bytes([i]) for i in range(4)}
    seeds['header.exe'] = bytes([4]) + u16(0x40)
    seeds['cut.exe'] = bytes([8 | 1]) + struct.pack('<I', 0x69000)[:3]
    seeds['edits.exe'] = bytes([2]) + u16(0x3714) + bytes([0x33]) + u16(0x489D) + bytes([50]) + u16(0x0306) + bytes([7])
    return seeds


def vehicle_texts():
    # Layouts 0..3 with the tables and colours, one read as an unknown build, one cut inside the
    # texts, one whose first model-name pointer runs off the file and one that ends a text late.
    seeds = {'layout%d.exe' % i: bytes([i]) for i in range(4)}
    seeds['unknown.exe'] = bytes([4 | 1])
    seeds['cut.exe'] = bytes([8]) + struct.pack('<I', 0x6A240 + 0x1020)[:3]
    seeds['pointer.exe'] = bytes([0]) + u16(0x0A3C) + bytes([0xFF]) + u16(0x0A3D) + bytes([0xFF])
    seeds['late.exe'] = bytes([3]) + u16(0x1007) + bytes([0x41])
    return seeds


def accred():
    # The form font block of ACCRED.EXE after a few bytes of program (codes 32..255, glyphs with
    # and without pixels), and a SWITCH.VSC with three sprites.
    n = 224
    recs = b''
    pix = b''
    for c in range(n):
        w, h = (c % 5, c % 7) if c % 3 else (0, 0)
        recs += u32(8 + 10 * n + len(pix) if w * h else 0) + bytes([w, h, c % 2, 6, w + 1, 0])
        pix += bytes((c + i) % 4 for i in range(w * h))
    font = b'MZ' + bytes(14) + bytes([1, 0, 0x20, 0xFF, 0, 0, 0, 0]) + recs + pix
    table = 8
    sprites = [(2, 2), (3, 1), (4, 3)]
    body = b''
    offsets = []
    at = 4 * len(sprites) + 2
    for w, h in sprites:
        offsets.append(at)
        s = u16(w) + u16(h) + b''.join(bytes(4) + bytes([7 + r] * w) + b'\0' for r in range(h))
        body += s
        at += len(s)
    vsc = b'VSC0' + u16(table) + u16(0) + b''.join(u16(o) + u16(0) for o in offsets) + u16(0) + body
    return {'font.exe': b'\0' + font, 'switch.vsc': b'\1' + vsc}


WRITERS = {
    'pak_fuzz': pak, 'mds_fuzz': mds, 'flic_fuzz': flic, 'mux_fuzz': mux, 'lbm_fuzz': lbm, 'font_fuzz': font,
    'palette_fuzz': palette, 'sprites_fuzz': sprites, 't6fmt_fuzz': t6fmt, 'message_table_fuzz': message_table,
    'fmt_window_fuzz': fmt_window,
    'adlib_fuzz': adlib, 'voc_fuzz': voc, 'map_data_fuzz': map_data, 'exe_tables_fuzz': exe_tables,
    'vehicle_texts_fuzz': vehicle_texts, 'accred_fuzz': accred,
}


def main():
    target, folder = sys.argv[1], sys.argv[2]
    if target not in WRITERS:
        sys.exit('fuzz_seeds.py: no seeds for ' + target)
    os.makedirs(folder, exist_ok=True)
    for name, data in WRITERS[target]().items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
