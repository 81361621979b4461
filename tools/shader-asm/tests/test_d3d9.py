"""The shader-model 2/3 back end: token encodings as the Direct3D 9 runtime reads them, the
constant-table block the program parses, and errors."""
import os
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

from asm_parse import AsmError  # noqa: E402
from d3d9_sm2 import Shader, assemble  # noqa: E402


def words(code):
    return list(struct.unpack(f"<{len(code) // 4}I", code))


def body(source, version="ps_2_0"):
    """The tokens after the version token and the constant-table block, without the end token."""
    shader = Shader(f"{version}\n{source}\n")
    return [f"{w:08x}" for w in shader.body]


class Encodings(unittest.TestCase):
    def test_instructions_and_their_parameters(self):
        cases = [
            # (version, statement, tokens)
            ("ps_2_0", "dcl t0.xy", [0x0200001F, 0x80000000, 0xB0030000]),
            ("ps_2_0", "dcl v1", [0x0200001F, 0x80000000, 0x900F0001]),
            ("ps_2_0", "dcl_2d s0", [0x0200001F, 0x90000000, 0xA00F0800]),
            ("ps_3_0", "dcl_cube s3", [0x0200001F, 0x98000000, 0xA00F0803]),
            ("ps_3_0", "dcl_texcoord1 v2.xy", [0x0200001F, 0x80010005, 0x90030002]),
            ("ps_3_0", "dcl_color v0", [0x0200001F, 0x8000000A, 0x900F0000]),
            ("ps_3_0", "dcl_texcoord0_centroid v1", [0x0200001F, 0x80000005, 0x904F0001]),
            ("vs_2_0", "dcl_position v0", [0x0200001F, 0x80000000, 0x900F0000]),
            ("vs_3_0", "dcl_position o0", [0x0200001F, 0x80000000, 0xE00F0000]),
            ("ps_2_0", "def c3, 1.0, 0.5, -2, 0", [0x05000051, 0xA00F0003, 0x3F800000, 0x3F000000, 0xC0000000, 0]),
            ("vs_3_0", "defi i1, 3, 0, 1, 0", [0x05000030, 0xF00F0001, 3, 0, 1, 0]),
            ("vs_3_0", "defb b2, true", [0x0200002F, 0xE00F0802, 1]),
            ("ps_2_0", "texld r0, t0, s0", [0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800]),
            ("ps_2_0", "texldp r1, t2, s1", [0x03010042, 0x800F0001, 0xB0E40002, 0xA0E40801]),
            ("ps_2_0", "mov oC0, r0", [0x02000001, 0x800F0800, 0x80E40000]),
            ("ps_2_0", "mov_sat r0.xyz, -c5.w", [0x02000001, 0x80170000, 0xA1FF0005]),
            ("ps_2_0", "mul_pp r2.w, r0.x, v0.yz", [0x03000005, 0x80280002, 0x80000000, 0x90A90000]),
            ("ps_2_0", "mad r0.rgb, r1.bgra, c0, t1", [0x04000004, 0x80070000, 0x80C60001, 0xA0E40000, 0xB0E40001]),
            ("ps_2_0", "cmp r0, -r1.w, c0.x, c0.y", [0x04000058, 0x800F0000, 0x81FF0001, 0xA0000000, 0xA0550000]),
            ("ps_2_0", "texkill r3", [0x01000041, 0x800F0003]),
            ("ps_2_0", "sincos r0.xy, r1.w, c1, c2", [0x04000025, 0x80030000, 0x80FF0001, 0xA0E40001, 0xA0E40002]),
            ("ps_3_0", "sincos r0.xy, r1.w", [0x02000025, 0x80030000, 0x80FF0001]),
            ("ps_3_0", "mov r0, -|r1|", [0x02000001, 0x800F0000, 0x8CE40001]),
            ("ps_3_0", "if_gt r0.x, c0.y", [0x02010029, 0x80000000, 0xA0550000]),
            ("ps_3_0", "else", [0x0000002A]),
            ("ps_3_0", "endif", [0x0000002B]),
            ("ps_3_0", "mov oDepth, r0.x", [0x02000001, 0x900F0800, 0x80000000]),
            ("ps_3_0", "add r0.xy, vPos, c0", [0x03000002, 0x80030000, 0x90E41000, 0xA0E40000]),
            ("vs_2_0", "m4x4 oPos, v0, c2", [0x03000014, 0xC00F0000, 0x90E40000, 0xA0E40002]),
            ("vs_2_0", "mov oD0, v1", [0x02000001, 0xD00F0000, 0x90E40001]),
            ("vs_2_0", "mov oT1.xy, v2", [0x02000001, 0xE0030001, 0x90E40002]),
            ("vs_2_0", "mova a0.x, v0.x", [0x0200002E, 0xB0010000, 0x90000000]),
            ("vs_3_0", "mov r0, c[a0.x + 94]", [0x03000001, 0x800F0000, 0xA0E4205E, 0xB0000000]),
            ("vs_3_0", "mad r1, c[a0.y].zw, v1, r1", [0x05000004, 0x800F0001, 0xA0FE2000, 0xB0550000, 0x90E40001,
                                                    0x80E40001]),
            ("vs_3_0", "loop aL, i0", [0x0200001B, 0xF0E40800, 0xF0E40000]),
        ]
        for version, source, expected in cases:
            with self.subTest(f"{version}: {source}"):
                self.assertEqual(body(source, version), [f"{w:08x}" for w in expected])

    def test_stream_has_version_table_and_end(self):
        for version, token in (("ps_2_0", 0xFFFF0200), ("ps_3_0", 0xFFFF0300), ("vs_2_0", 0xFFFE0200),
                               ("vs_3_0", 0xFFFE0300)):
            with self.subTest(version):
                w = words(assemble(f"{version}\nmov r0, c0\n"))
                self.assertEqual(w[0], token)
                self.assertEqual(w[1] & 0xFFFF, 0xFFFE)  # comment token
                length = w[1] >> 16
                self.assertEqual(struct.pack("<I", w[2]), b"CTAB")
                self.assertEqual(w[2 + length:], [0x02000001, 0x800F0000, 0xA0E40000, 0x0000FFFF])


class ConstantTable(unittest.TestCase):
    SOURCE = """ps_2_0
.constant Factor c5
.constant Lights c9 3
.constant Switch b1
.constant Texture s0
dcl_2d s0
mov oC0, c5
"""

    def test_descriptions_follow_the_header_where_the_program_reads_them(self):
        code = assemble(self.SOURCE)
        w = words(code)
        length = w[1] >> 16
        table = code[12:8 + 4 * length]  # after the version, comment token and "CTAB"
        self.assertEqual(code[4:6], b"\xfe\xff")
        size, creator, version, count, info, flags, target = struct.unpack_from("<7I", table, 0)
        self.assertEqual((size, version, count, info, flags), (28, 0xFFFF0200, 4, 28, 0))
        self.assertEqual(struct.unpack_from("<I", code, 24)[0], 4)  # the count at byte 24 of the code
        name_at = lambda offset: table[offset:table.index(b"\0", offset)].decode()
        self.assertEqual(name_at(target), "ps_2_0")
        self.assertTrue(name_at(creator))
        expected = [("Factor", 2, 5, 1, (1, 3, 1, 4, 1)), ("Lights", 2, 9, 3, (1, 3, 1, 4, 3)),
                    ("Switch", 0, 1, 1, (0, 1, 1, 1, 1)), ("Texture", 3, 0, 1, (4, 12, 1, 1, 1))]
        for i, (name, register_set, first, n, type_record) in enumerate(expected):
            with self.subTest(name):
                # descriptions begin at byte 40 of the code
                name_offset, rs, index, regs, _, type_offset, default = struct.unpack_from("<I4H2I", code, 40 + 20 * i)
                self.assertEqual((name_at(name_offset), rs, index, regs, default), (name, register_set, first, n, 0))
                self.assertEqual(struct.unpack_from("<5H", table, type_offset), type_record)

    def test_without_constants_the_table_is_empty(self):
        code = assemble("vs_2_0\nmov oPos, v0\n")
        self.assertEqual(struct.unpack_from("<I", code, 24)[0], 0)


class Errors(unittest.TestCase):
    def test_errors_name_their_line(self):
        cases = [
            ("mov r0, c0\n", 1),                        # no version line
            ("ps_1_4\n", 1),                             # versions below 2 are not written
            ("ps_2_0\nfoo r0, r1\n", 2),                 # unknown instruction
            ("ps_2_0\nadd r0, r1\n", 2),                 # operand count
            ("ps_2_0\nmov r0.yx, r1\n", 2),              # write mask out of order
            ("ps_2_0\nmov r0, |r1|\n", 2),               # absolute value before model 3
            ("ps_2_0\n\ndcl s0\n", 3),                   # a sampler without its type
            ("ps_2_0\ndcl_blah v0\n", 2),                # unknown usage
            ("ps_2_0\nmov r0, a0\n", 2),                 # no address register in a pixel shader
            ("ps_2_0\ndef c0, 1, 2\n", 2),               # def takes four values
            ("ps_2_0\n.constant X q4\n", 2),             # malformed directive
        ]
        for source, line in cases:
            with self.subTest(source):
                with self.assertRaises(AsmError) as caught:
                    assemble(source)
                self.assertEqual(caught.exception.line, line)


if __name__ == "__main__":
    unittest.main()
