#!/ usr / bin / env python3
"""Writes raw Deflate streams made by zlib at every level and strategy, beside their input.

Usage: make_deflate_fixtures.py OUTDIR. For each case NAME it writes NAME.raw (the input) and
NAME.deflate (the raw stream, no zlib header)."""
import random
import sys
import zlib
from pathlib import Path


def mixed_input() -> bytes:
    rng = random.Random(4)
    words = [b"mission", b"flag", b"team", b"bms", b"QARN", b"capture", b"the", b"hill"]
    text = b" ".join(rng.choice(words) for _ in range(12000))
    numbers = b"".join((i * 7919 % 65536).to_bytes(2, "little") for i in range(20000))
    noise = bytes(rng.getrandbits(8) for _ in range(30000))
    runs = b"\x00" * 40000 + b"\xff" * 300 + b"ab" * 5000
#The same noise again, farther back than a short window, then text once more.
    return text + numbers + noise + runs + noise[:5000] + text[:20000]


STRATEGIES = {
    "default": zlib.Z_DEFAULT_STRATEGY,
    "filtered": zlib.Z_FILTERED,
    "huffman": zlib.Z_HUFFMAN_ONLY,
    "rle": zlib.Z_RLE,
    "fixed": zlib.Z_FIXED,
}


def main() -> None:
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    data = mixed_input()
    cases = [(f"level{level}", level, zlib.Z_DEFAULT_STRATEGY) for level in range(10)]
    cases += [(f"strategy_{name}", 6, s) for name, s in STRATEGIES.items()]
    cases += [("tiny_level9", 9, zlib.Z_DEFAULT_STRATEGY)]
    for name, level, strategy in cases:
        raw = b"x" if name.startswith("tiny") else data
        c = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
        (out / f"{name}.raw").write_bytes(raw)
        (out / f"{name}.deflate").write_bytes(c.compress(raw) + c.flush())


if __name__ == "__main__":
    main()
