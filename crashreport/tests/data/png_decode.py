"""Independent check of a palette PNG: decodes it with zlib and struct only.

Usage: png_decode.py FILE.png OUT.rgb
Prints one line of JSON (chunk types and sizes, IHDR fields, palette length, errors) and writes the
decoded picture to OUT.rgb as rows of R, G, B bytes.
"""
import json
import struct
import sys
import zlib

data = open(sys.argv[1], "rb").read()
errors = []
if data[:8] != b"\x89PNG\r\n\x1a\n":
    errors.append("signature")
pos, chunks, idat = 8, [], b""
ihdr = plte = None
while pos < len(data):
    (length,) = struct.unpack(">I", data[pos:pos + 4])
    kind = data[pos + 4:pos + 8]
    body = data[pos + 8:pos + 8 + length]
    (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
    if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
        errors.append("crc " + kind.decode())
    chunks.append([kind.decode(), length])
    if kind == b"IHDR":
        ihdr = struct.unpack(">IIBBBBB", body)
    elif kind == b"PLTE":
        plte = body
    elif kind == b"IDAT":
        idat += body
    pos += 12 + length
if pos != len(data):
    errors.append("trailing bytes")
width, height = ihdr[0], ihdr[1]
raw = zlib.decompress(idat)
if len(raw) != height * (width + 1):
    errors.append("image size %d" % len(raw))
rgb = bytearray()
filters = set()
for y in range(height):
    line = raw[y * (width + 1):(y + 1) * (width + 1)]
    filters.add(line[0])
    for index in line[1:]:
        rgb += plte[3 * index:3 * index + 3]
open(sys.argv[2], "wb").write(bytes(rgb))
print(json.dumps({"chunks": chunks, "ihdr": list(ihdr), "palette": len(plte) // 3,
                  "filters": sorted(filters), "iend_crc": data[-4:].hex(), "errors": errors}))
