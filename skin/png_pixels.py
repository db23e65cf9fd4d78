"""Decodes a PNG file to its pixels, so that a recompressed image can be shown to
hold exactly the pixels of its source whatever colour type the optimiser chose.

pixels(data) -> (width, height, rows): rows is one bytes object of 16-bit RGBA
samples (big-endian) per line. Every bit depth and colour type is read;
interlaced files are refused (the skin has none and the optimiser keeps that).
"""
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunks(data):
    if data[:8] != SIGNATURE:
        raise ValueError("not a PNG file")
    pos = 8
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def unfilter(raw, height, stride, bpp):
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            elif kind != 0:
                raise ValueError("bad filter type %d" % kind)
        rows.append(line)
        prev = line
    return rows


def samples(line, depth, count):
    """The first `count` samples of a line, each scaled to 16 bits."""
    if depth == 16:
        return [line[2 * i] << 8 | line[2 * i + 1] for i in range(count)]
    if depth == 8:
        return [v * 257 for v in line[:count]]
    per_byte, top = 8 // depth, (1 << depth) - 1
    out = []
    for i in range(count):
        v = (line[i // per_byte] >> (8 - depth * (i % per_byte + 1))) & top
        out.append(v * 65535 // top)
    return out


def pixels(data):
    header, palette, trns, idat = None, None, None, bytearray()
    for kind, body in chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"tRNS":
            trns = body
        elif kind == b"IDAT":
            idat += body
    width, height, depth, color, _, _, interlace = header
    if interlace:
        raise ValueError("interlaced PNG")
    channels = CHANNELS[color]
    stride = (width * channels * depth + 7) // 8
    rows = unfilter(zlib.decompress(bytes(idat)), height, stride, max(1, channels * depth // 8))
    out = []
    for line in rows:
        if color == 3:
            indices = samples(line, depth, width)
            # Samples were scaled; recover the raw index.
            top = (1 << depth) - 1
            rgba = []
            for s in indices:
                i = s * top // 65535
                r, g, b = palette[3 * i:3 * i + 3]
                a = trns[i] if trns is not None and i < len(trns) else 255
                rgba += [r * 257, g * 257, b * 257, a * 257]
        else:
            values = samples(line, depth, width * channels)
            key = None
            if trns is not None and color in (0, 2):
                raw_key = struct.unpack(">%dH" % (len(trns) // 2), trns)
                key = [k * 65535 // ((1 << depth) - 1) for k in raw_key]
            rgba = []
            for x in range(width):
                px = values[x * channels:(x + 1) * channels]
                if color == 0:
                    rgba += [px[0]] * 3 + [0 if key == px else 65535]
                elif color == 2:
                    rgba += px + [0 if key == px else 65535]
                elif color == 4:
                    rgba += [px[0]] * 3 + [px[1]]
                else:
                    rgba += px
        out.append(struct.pack(">%dH" % len(rgba), *rgba))
    return width, height, out
