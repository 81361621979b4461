"""The library's LZ block and its Base64 text with a size prefix, as the program unpacks them
(DecodeLzBlock and DecodeBase64WithSize): used to embed shader packs."""
import base64
import struct

_MIN_MATCH = 4
_MAX_MATCH = 4 + 31 + (255 << 5)
_MAX_BACK = 1 << 24
_CHAIN = 64


def lz_pack(data: bytes) -> bytes:
    """Head: unpacked size, block size, key byte (the rarest byte). Then literals, the key doubled
    for a literal key, and matches as key, code, [long-length byte], 1-3 distance bytes."""
    counts = [0] * 256
    for b in data:
        counts[b] += 1
    key = counts.index(min(counts))
    out = bytearray()
    heads = {}
    chain = [0] * len(data)
    i = 0
    n = len(data)
    while i < n:
        best_len, best_back = 0, 0
        if i + _MIN_MATCH <= n:
            h = data[i:i + _MIN_MATCH]
            candidate = heads.get(h, -1)
            tries = 0
            limit = min(_MAX_MATCH, n - i)
            while candidate >= 0 and tries < _CHAIN and i - candidate <= _MAX_BACK:
                # Only a candidate that also matches at the best length so far can beat it.
                if best_len and (best_len >= limit or data[candidate + best_len] != data[i + best_len]):
                    candidate = chain[candidate]
                    tries += 1
                    continue
                length = 0
                while length + 16 <= limit and data[candidate + length:candidate + length + 16] == data[i + length:i + length + 16]:
                    length += 16
                while length < limit and data[candidate + length] == data[i + length]:
                    length += 1
                if length > best_len:
                    best_len, best_back = length, i - candidate
                    if length == limit:
                        break
                candidate = chain[candidate]
                tries += 1
        if best_len >= _MIN_MATCH:
            m = best_len - _MIN_MATCH
            distance = best_back - 1
            dbytes = 1 if distance < 0x100 else 2 if distance < 0x10000 else 3
            c = ((m & 31) << 3) | (4 if m > 31 else 0) | (dbytes - 1)
            out += bytes([key, c if c < key else c + 1])
            if m > 31:
                out.append(m >> 5)
            out += distance.to_bytes(dbytes, "little")
            step = best_len
        else:
            b = data[i]
            out += bytes([key, key]) if b == key else bytes([b])
            step = 1
        for j in range(i, min(i + step, n - _MIN_MATCH + 1)):
            h = data[j:j + _MIN_MATCH]
            chain[j] = heads.get(h, -1)
            heads[h] = j
        i += step
    return struct.pack("<II", n, len(out) + 9) + bytes([key]) + bytes(out)


def base64_with_size(data: bytes) -> str:
    """Six characters of size (the first three size bytes as four characters, then the fourth as
    two), then the data in Base64 without padding."""
    size = struct.pack("<I", len(data))
    head = base64.b64encode(size[:3]).decode()
    head += base64.b64encode(size[3:4]).decode()[:2]
    body = base64.b64encode(data).decode().rstrip("=")
    return head + body
