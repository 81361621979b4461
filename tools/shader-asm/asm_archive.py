"""A packed archive in the library's format (version 8) holding files in its root folder, stored
plain, without keying and with a plain header block: the form the program opens in memory to read
embedded shaders by file name."""
import struct

FILE_ATTRIBUTE_ARCHIVE = 0x20
NOT_KEYED, PLAIN_HEADER_BLOCK = 1, 2
NONE = 0xFFFFFFFFFFFFFFFF


def build_archive(files, code_page=932):
    """files: (ASCII name, bytes) pairs in order. Returns the archive image."""
    names = bytearray()
    name_offsets = []
    seen = set()
    for name, _ in files:
        upper = name.upper().encode("ascii")
        if upper in seen:
            raise ValueError(f"file given twice: {name}")
        seen.add(upper)
        stored = name.encode("ascii")
        units = (len(stored) + 4) // 4
        name_offsets.append(len(names))
        names += struct.pack("<HH", units, sum(upper) & 0xFFFF)
        names += upper.ljust(units * 4, b"\0") + stored.ljust(units * 4, b"\0")
    names += b"\0" * (-len(names) % 8)
    data = bytearray()
    file_table = bytearray()
    for (name, code), name_offset in zip(files, name_offsets):
        file_table += struct.pack("<9Q", name_offset, FILE_ATTRIBUTE_ARCHIVE, 0, 0, 0, len(data), len(code), NONE, NONE)
        data += code
    # the root folder: no entry of its own, no parent, its files from the first entry of the table
    dir_table = struct.pack("<4Q", NONE, NONE, len(files), 0)
    block = bytes(names) + bytes(file_table) + dir_table
    header = struct.pack("<HHIQQQQII", 0x4456, 8, len(block), 64, 64 + len(data), len(names),
                         len(names) + len(file_table), code_page, NOT_KEYED | PLAIN_HEADER_BLOCK)
    header += bytes([255])
    header = header.ljust(64, b"\0")
    return header + bytes(data) + block
