#!/usr/bin/env python3
"""Writes the seed corpora of the pff and bms_header fuzz targets (run from fuzz/)."""
import os
import struct

TRAILER = bytes([10, 0, 0, 1, 0, 0, 0, 0]) + b"KING"


def record(flags, offset, length, name, info=0, size=36):
    raw = struct.pack("<IIII", flags, offset, length, 0) + name.ljust(16, b"\0") + struct.pack("<I", info)
    return raw.ljust(size, b"\xff")


def archive(entries, record_size=36):
    data = b"".join(d for _, d in entries)
    table_at = 20 + len(data)
    head = struct.pack("<I4sIII", 20, b"PFF3", len(entries), record_size, table_at)
    table, at = b"", 20
    for name, d in entries:
        table += record(0, at, len(d), name, size=record_size)
        at += len(d)
    return head + data + table + TRAILER


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


pff = "corpus/pff"
write(pff, "one_entry.pff", archive([(b"D08M04.BMS", bytes(range(100)))]))
write(pff, "empty.pff", struct.pack("<I4sIII", 20, b"PFF3", 0, 36, 20) + bytes(36) + TRAILER)
write(pff, "three.pff", archive([(b"A", b"a" * 10), (b"assembly.tx\x7f    ", b"b" * 20), (b"ABCDEFGHIJKLMNOP", b"c" * 30)]))
write(pff, "stride40.pff", archive([(b"ONE", b"ab"), (b"TWO", b"cdef")], record_size=40))
write(pff, "truncated.pff", archive([(b"X", b"data")])[:30])

bms = "corpus/bms_header"
header = bytearray(b"BMS" + bytes(125))
header[120:126] = bytes([0x34, 0x12, 0x00, 0x22, 0xEF, 0xBE])
write(bms, "map.bms", bytes(header))
write(bms, "short.bms", bytes(header[:100]))
