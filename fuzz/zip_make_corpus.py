#!/usr/bin/env python3
"""Writes the seed corpora of the zip, inflate, inflate64 and unreduce fuzz targets.

Run from anywhere: python3 fuzz/zip_make_corpus.py. Every seed is small and made here."""
import io
import zipfile
import zlib
from pathlib import Path

CORPUS = Path(__file__).resolve().parent / "corpus"
TEXT = b"capture the flag on the hill, team deathmatch on the hill " * 20


def raw_deflate(data: bytes, level: int, strategy: int = zlib.Z_DEFAULT_STRATEGY) -> bytes:
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
    return c.compress(data) + c.flush()


def sized(declared: int, stream: bytes) -> bytes:
    units = (declared + 3) // 4  # the targets read the size in 4-byte units
    return units.to_bytes(2, "little") + stream


def write(folder: str, name: str, data: bytes) -> None:
    path = CORPUS / folder
    path.mkdir(parents=True, exist_ok=True)
    (path / name).write_bytes(data)


def zips() -> None:
    cases = {
        "stored.zip": [("a.bms", TEXT, zipfile.ZIP_STORED)],
        "deflated.zip": [("maps/", b"", zipfile.ZIP_STORED), ("maps/a.bms", TEXT, zipfile.ZIP_DEFLATED)],
        "utf8.zip": [("caf\u00e9.bms", b"x" * 40, zipfile.ZIP_DEFLATED)],
    }
    for name, entries in cases.items():
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w") as z:
            if name == "deflated.zip":
                z.comment = b"two entries"
            for entry, data, method in entries:
                z.writestr(zipfile.ZipInfo(entry, (2020, 1, 2, 3, 4, 6)), data, compress_type=method)
        write("zip", name, buf.getvalue())


def inflates() -> None:
    for level in (0, 1, 9):
        write("inflate", f"level{level}", sized(len(TEXT), raw_deflate(TEXT, level)))
    write("inflate", "fixed", sized(len(TEXT), raw_deflate(TEXT, 6, zlib.Z_FIXED)))
    write("inflate", "huffman", sized(len(TEXT), raw_deflate(TEXT, 6, zlib.Z_HUFFMAN_ONLY)))
    write("inflate64", "deflate", sized(len(TEXT), raw_deflate(TEXT, 9)))
    # Fixed block: 'x', symbol 285 with 16 extra bits (997), distance 1, end of block.
    bits = []

    def code(v, n):
        bits.extend((v >> i) & 1 for i in reversed(range(n)))

    def field(v, n):
        bits.extend((v >> i) & 1 for i in range(n))

    field(1, 1)
    field(1, 2)
    code(0x30 + ord("x"), 8)
    code(0xC0 + 5, 8)
    field(997, 16)
    code(0, 5)
    code(0, 7)
    out = bytearray((len(bits) + 7) // 8)
    for i, b in enumerate(bits):
        out[i // 8] |= b << (i % 8)
    write("inflate64", "len285", sized(1001, bytes(out)))


def unreduces() -> None:
    # Empty follower sets (256 counts of 6 zero bits = 192 zero bytes), then plain bytes:
    # 'a', marker 144 with C = 0x7F (factor 1), extra length 10, distance byte 0.
    plain = bytes(192) + b"a\x90\x7f\x0a\x00"
    write("unreduce", "factor1", bytes([0]) + (141).to_bytes(2, "little") + plain)
    write("unreduce", "literal144", bytes([1]) + (1).to_bytes(2, "little") + bytes(192) + b"\x90\x00")


if __name__ == "__main__":
    zips()
    inflates()
    unreduces()
