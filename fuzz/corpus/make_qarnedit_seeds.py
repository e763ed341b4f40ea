#!/usr/bin/env python3
"""Writes the seed inputs of the editor's fuzz targets (archives, text tables, item
definitions). Run from this folder; the outputs are committed beside it."""
import os
import struct


def pff(items, header_size=20, table_offset=None, count=None):
    data = b""
    offsets = []
    for name, body, flags in items:
        offsets.append(20 + len(data))
        data += body
    table = b""
    for (name, body, flags), off in zip(items, offsets):
        table += struct.pack("<IIII16sI", flags, off, len(body), 0x3C000000,
                             name.encode()[:16], 0)
    toff = 20 + len(data) if table_offset is None else table_offset
    n = len(items) if count is None else count
    return struct.pack("<I4sIII", header_size, b"PFF3", n, 36, toff) + data + table + b"KING" + bytes(8)


def rtxt(categories):
    entries = [(c, k, t) for c, (name, keys) in enumerate(categories) for k, t in keys]
    out = bytearray(16 + 16 * len(entries))
    out[0:4] = b"RTXT"
    struct.pack_into("<I", out, 12, len(entries))
    pool = len(out)
    for i, (c, k, t) in enumerate(entries):
        struct.pack_into("<IIII", out, 16 + 16 * i, len(out) - pool, 0, c, 0)
        out += t.encode("cp1252") + b"\0"
    while len(out) % 4:
        out += b"\0"
    d = len(out)
    struct.pack_into("<I", out, 4, d)
    out += struct.pack("<I", len(categories)) + bytes(8 * len(categories))
    for name, _ in categories:
        out += name.encode() + b"\0"
    for c, (name, keys) in enumerate(categories):
        struct.pack_into("<II", out, d + 4 + 8 * c, len(out) - (d + 4), len(keys))
        for k, _ in keys:
            out += k.encode() + b"\0"
    struct.pack_into("<I", out, 8, len(out) - d - 4)
    return bytes(out)


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


write("qarnedit_pff", "two_entries.pff",
      pff([("sky.pcx", b"picture bytes", 0), ("exactly16chars.x", b"\x10" * 40, 1)]))
write("qarnedit_pff", "empty.pff", pff([]))
write("qarnedit_pff", "table_past_end.pff", pff([("a.txt", b"abc", 0)], table_offset=9999))
write("qarnedit_pff", "entry_past_end.pff",
      pff([("a.txt", b"abc", 0)])[:-30])
write("qarnedit_texttable", "small.bin",
      rtxt([("Cat", [("A", "x"), ("B", "")])]))
write("qarnedit_texttable", "dialog.bin",
      rtxt([("Med Resources", [("NONE", "None")]),
            ("Dialog Message", [("BAD_LINE_NUMBER", "Error in line %i"),
                                ("STRAY", "%s %n %999999i %")])]))
write("qarnedit_texttable", "truncated.bin", rtxt([("Cat", [("A", "x")])])[:40])
items = (b"// items\r\nbegin Truck\r\nid 100042\r\ntype vehicle\r\nturn_rate 90\r\n"
         b"acceleration 3\r\nscale 1.5\r\nattrib: good train S&D\r\nhp 40 60\r\n"
         b"ambient a 1\r\nambient b\r\nend\r\nBEGIN \"Big Tree, old\"\r\nid 5\r\nwheels 4\r\nend\r\n")
write("qarnedit_itemdefs", "items.def", items)
write("qarnedit_itemdefs", "scrambled.def", b"SCR\x01" + bytes(b ^ 0x31 for b in items))
write("qarnedit_itemdefs", "stray_ends.def", b"end\r\nend\r\nbegin A\r\nid 1\r\n" + b"x " * 40)


def model3di(name, levels, textures=(), version=10):
    """A 3DI model as qarnedit/mission/Model.h lays it out. A level is (flags, radius, objects,
    materials); an object is (parent, position, vertices, faces) with faces (flags, material,
    a, b, c); a material is (flags, value, factor, kind, id1, id2)."""
    head = bytearray(160)
    head[0:4] = b"3DI" + bytes([version])
    head[4:4 + len(name)] = name.encode()
    struct.pack_into("<i", head, 36, len(levels))
    struct.pack_into("<i", head, 56, levels[0][1] if levels else 0)
    out = bytes(head) + struct.pack("<I", len(textures))
    for tname, tid, tflags, w, h in textures:
        rec = bytearray(80)
        rec[0:len(tname)] = tname.encode()
        struct.pack_into("<hBxhh", rec, 40, tid, tflags, w, h)
        out += bytes(rec)
    for flags, radius, objects, materials in levels:
        verts = faces = objs = mats = b""
        for i, (parent, pos, vs, fs) in enumerate(objects):
            for x, y, z in vs:
                verts += struct.pack("<hhhh", x, y, z, i)
            for fflags, mat, a, b, c in fs:
                face = bytearray(80)
                struct.pack_into("<Hxxi", face, 0, fflags, mat)
                struct.pack_into("<HHH", face, 28, a, b, c)
                faces += bytes(face)
            obj = bytearray(120)
            struct.pack_into("<IIxxxxIxxxx", obj, 0, 0, len(vs), len(fs))
            struct.pack_into("<i", obj, 44, parent)
            struct.pack_into("<iii", obj, 60, *pos)
            objs += bytes(obj)
        for mflags, value, factor, kind, id1, id2 in materials:
            mat = bytearray(128)
            struct.pack_into("<IxxHbb", mat, 0, mflags, value, factor, kind)
            struct.pack_into("<bb", mat, 18, id1, id2)
            mats += bytes(mat)
        block = verts + faces + objs + mats
        nverts, nfaces = len(verts) // 8, len(faces) // 80
        counts = [nverts, 0, nfaces, 0, len(objects), 0, len(materials), 0, 0]
        header = bytearray(232)
        struct.pack_into("<IIxxxxi", header, 16, flags, len(block), radius)
        for k, n in enumerate(counts):
            struct.pack_into("<I", header, 32 + 8 * k, n)
        out += bytes(header) + block
    return out


square = (-1, (0, 0, 0), [(0, 0, 0), (512, 0, 0), (512, 512, 0), (0, 512, 0)],
          [(1 << 3, 0, 0, 1, 2), (1 << 1, 0, 0, 2, 3)])
write("qarnedit_model", "square.3di",
      model3di("square", [(0, 725 << 8, [square], [(0x1, 40, 2, 1, 5, 0)])],
               textures=[("SQUARE.PCX", 5, 0x80, 64, 64)]))
child = (0, (2560, 0, 256), [(10, 0, 0), (20, 0, 0), (10, 10, 0)], [(0, 1, 0, 1, 2)])
write("qarnedit_model", "two_levels.3di",
      model3di("two", [(1, 900 << 8, [square, child],
                        [(0x4000, 100, 1, 1, 0, 0), (0x10000000 | 0x8000, 3, 1, 9, 0, 7)]),
                       (0, 725 << 8, [square], [(0, 0, 0, 0, 0, 0)])],
               textures=[("", 7, 0x80, 32, 32)]))
write("qarnedit_model", "truncated.3di",
      model3di("cut", [(0, 725 << 8, [square], [(0, 0, 0, 0, 0, 0)])])[:300])
