"""The checksum of a shader container: MD5's compression function over everything after the
checksum field, with the container format's own final block (the bit count leads the last block
and a tag derived from it closes it), which the platform checks before it accepts the code."""
import math
import struct

_SHIFTS = [7, 12, 17, 22] * 4 + [5, 9, 14, 20] * 4 + [4, 11, 16, 23] * 4 + [6, 10, 15, 21] * 4
_CONSTANTS = [int(abs(math.sin(i + 1)) * 2**32) & 0xFFFFFFFF for i in range(64)]
_INITIAL = (0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476)


def _rotate(x, n):
    return ((x << n) | (x >> (32 - n))) & 0xFFFFFFFF


def _compress(state, block):
    words = struct.unpack("<16I", block)
    a, b, c, d = state
    for i in range(64):
        if i < 16:
            f, g = (b & c) | (~b & d), i
        elif i < 32:
            f, g = (d & b) | (~d & c), (5 * i + 1) % 16
        elif i < 48:
            f, g = b ^ c ^ d, (3 * i + 5) % 16
        else:
            f, g = c ^ (b | ~d & 0xFFFFFFFF), (7 * i) % 16
        f = (f + a + _CONSTANTS[i] + words[g]) & 0xFFFFFFFF
        a, d, c = d, c, b
        b = (b + _rotate(f, _SHIFTS[i])) & 0xFFFFFFFF
    return tuple((x + y) & 0xFFFFFFFF for x, y in zip(state, (a, b, c, d)))


def checksum(container: bytes) -> bytes:
    """The 16 checksum bytes of a container (its own checksum field is not read)."""
    data = container[20:]
    bits = len(data) * 8
    tag = struct.pack("<I", (bits >> 2) | 1)
    state = _INITIAL
    whole = len(data) - len(data) % 64
    for offset in range(0, whole, 64):
        state = _compress(state, data[offset:offset + 64])
    rest = data[whole:]
    if len(rest) >= 56:
        state = _compress(state, (rest + b"\x80").ljust(64, b"\0"))
        state = _compress(state, struct.pack("<I", bits) + b"\0" * 56 + tag)
    else:
        state = _compress(state, (struct.pack("<I", bits) + rest + b"\x80").ljust(60, b"\0") + tag)
    return struct.pack("<4I", *state)


def seal(container: bytearray) -> bytearray:
    """Writes the checksum into a finished container."""
    container[4:20] = checksum(bytes(container))
    return container
