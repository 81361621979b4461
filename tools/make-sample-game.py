#!/usr/bin/env python3
"""Writes the sample game's basic data, sample/Data/BasicData/Game.dat: a small game called
"Sample Quest" of 640 x 480 pixels at 60 frames per second, with UTF-8 texts and a scrambled body.

Usage: make-sample-game.py [--out PATH] [--plain]
"""
import argparse
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUT = os.path.join(ROOT, "sample", "Data", "BasicData", "Game.dat")

TITLE = "Sample Quest"
WIDTH, HEIGHT = 640, 480
FRAME_RATE = 60
TILE_SIZE = 32
LANGUAGE = 5          # English game: code page 1252 texts, English interface
DATA_VERSION = 311    # version word of the game data
REQUIRED_VERSION = 311
SEEDS = (0x3A, 0x91, 0x5C)  # passes 1, 2, 3; stored at bytes 0, 8, 6

# Option bytes 0 to 34.
OPTIONS = [
    TILE_SIZE,  # 0 tile size
    8, 8,       # 1, 2 eight-direction characters and steps
    0,          # 3 play MIDI music (the sample has none)
    FRAME_RATE, # 4 frame rate
    1,          # 5 drawing setting
    0,          # 6 MIDI device
    3,          # 7 animation patterns per direction
    0, 0,       # 8, 9 movement settings
    0, 6, 6,    # 10-12 message layout
    0,          # 13
    0,          # 14 font setting
    4, 4,       # 15, 16
    LANGUAGE,   # 17 language code
    0,          # 18 full-screen scaling
    1,          # 19 keep running while inactive
    1,          # 20 English interface (language codes 0 and 1 only)
    1,          # 21 screen size from numbers 16 and 17
] + [1] * 10 + [1, 1, 0]  # 22-31 test-play switches, 32, 33, 34

# Texts 0 to 12.
TEXTS = [TITLE, "", "", "", "", "", "", "", "", "", "", "", ""]

# 16-bit numbers 0 to 21.
NUMBERS = [0, 1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32, 64, 64,
           DATA_VERSION, WIDTH, HEIGHT, REQUIRED_VERSION, 0, 0, 0]

TABLE_LENGTH = 0   # entries of the two tables the player does not read
CLOSING_BYTE = 0xC3


def classic_rand(seed):
    """The classic C run-time generator: the scramble depends on its exact sequence."""
    state = seed & 0xFFFFFFFF
    while True:
        state = (state * 214013 + 2531011) & 0xFFFFFFFF
        yield (state >> 16) & 0x7FFF


def scramble(data, start, seeds):
    """Three XOR passes (every byte, every second, every fifth); the same call undoes itself."""
    for seed, step in zip(seeds, (1, 2, 5)):
        values = classic_rand(seed)
        for i in range(start, len(data), step):
            data[i] ^= next(values) >> 12


def text_field(text):
    raw = text.encode("utf-8") + b"\0"
    return struct.pack("<i", len(raw)) + raw


def build(plain=False):
    header = bytearray(10)
    if plain:
        for offset, letter in zip((1, 4, 5, 7, 8), b"ZIRNM"):
            header[offset] = letter
    else:
        header[0], header[8], header[6] = SEEDS
    header[9] = ord("U")

    body = bytearray()
    body += struct.pack("<i", len(OPTIONS)) + bytes(OPTIONS)
    body += struct.pack("<i", len(TEXTS)) + b"".join(text_field(t) for t in TEXTS)
    closing_field = len(header) + len(body)
    body += struct.pack("<iii", 0, TABLE_LENGTH, len(NUMBERS))
    body += struct.pack("<%dh" % len(NUMBERS), *NUMBERS)
    table1 = len(header) + len(body) + 8
    table2 = table1 + 2 * TABLE_LENGTH
    body += struct.pack("<ii", table1, table2)
    body += bytes(4 * TABLE_LENGTH)
    closing = len(header) + len(body)
    body.append(CLOSING_BYTE)

    data = header + body
    struct.pack_into("<i", data, closing_field, closing)
    if not plain:
        scramble(data, len(header), SEEDS)
    return bytes(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=DEFAULT_OUT, help="file to write (default: the sample game's)")
    parser.add_argument("--plain", action="store_true", help="store the body unscrambled")
    args = parser.parse_args()
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "wb") as f:
        f.write(build(args.plain))
    print(args.out)


if __name__ == "__main__":
    main()
