#!/usr/bin/env python3
"""Seed inputs of the native fuzz target: small files of every native header."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/native"
os.makedirs(out, exist_ok=True)


def imagedef(imgid, pixel, nbands, rows, cols, big=False):
    o = ">" if big else "<"
    h = bytearray(1152)
    h[0:14] = (b"IMAGEDEF_MSBF" if big else b"IMAGEDEF_MSBL") + b"\0"
    struct.pack_into(o + "11i", h, 16, int(big), imgid, 1, 0, 1152, pixel, nbands, rows, cols, 0, 0)
    struct.pack_into(o + "8d", h, 60, 0, 0, 0, 1, 0, 0, 1, 1)
    bits = {1: 1, 2: 4, 3: 8, 4: 16, 5: 32, 6: 32, 7: 16, 8: 32, 9: 8}[pixel]
    line = (cols * bits - 1) // 8 + 1
    return bytes(h) + bytes(range(256)) * ((line * rows * nbands) // 256 + 1)


def short(magic, packing, nbands, rows, cols):
    h = bytearray(128)
    h[0:6] = magic
    struct.pack_into("<hhhf", h, 6, packing, nbands, 0, 1.0)
    if magic == b"HEADER":
        struct.pack_into("<ff", h, 16, cols, rows)
    else:
        struct.pack_into("<ii", h, 16, cols, rows)
    bits = [8, 4, 16, 32, 32, 16][packing]
    line = (cols * bits - 1) // 8 + 1
    return bytes(h) + bytes(line * rows * nbands)


def elas(nbands, rows, cols):
    h = bytearray(1024)
    struct.pack_into(">iiiiiiii", h, 0, 1024, cols, 1, rows, 1, cols, nbands, 4321)
    h[74] = 1
    return bytes(h) + bytes(cols * rows * nbands)


files = {
    "bsq_byte": imagedef(1, 3, 2, 5, 7),
    "bil_short_msbf": imagedef(2, 4, 3, 4, 6, big=True),
    "bip_float": imagedef(3, 6, 2, 3, 3),
    "bip_1bit": imagedef(3, 1, 3, 4, 9),
    "e74_4bits": short(b"HEAD74", 1, 1, 6, 5),
    "e73_byte": short(b"HEADER", 0, 2, 3, 4),
    "e74bsq_float": short(b"E74BSQ", 4, 2, 3, 3),
    "elas": elas(2, 4, 8),
}
for name, data in files.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
