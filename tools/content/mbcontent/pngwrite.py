"""A small deterministic PNG writer for textures made in Python (8-bit RGBA, no filtering)."""
import struct
import zlib


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(width, height, rows):
    """`rows` is a list of `height` bytearrays of width * 4 bytes (RGBA), top row first."""
    raw = bytearray()
    for row in rows:
        if len(row) != width * 4:
            raise ValueError("every row needs width * 4 bytes")
        raw.append(0)
        raw.extend(row)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + _chunk(b"IEND", b""))
