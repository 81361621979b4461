"""The DXBC back end against containers written by Wine's shader compiler (made with
tests/d3d/reference/MakeReference.cpp): the checksum, the signatures and the code tokens."""
import os
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

from asm_parse import AsmError  # noqa: E402
from dxbc_checksum import checksum  # noqa: E402
from dxbc_sm4 import assemble  # noqa: E402


def reference(name):
    with open(os.path.join(HERE, f"reference-{name}.dxbc"), "rb") as f:
        return f.read()


def chunks(container):
    count, = struct.unpack_from("<I", container, 28)
    out = {}
    for offset in struct.unpack_from(f"<{count}I", container, 32):
        size, = struct.unpack_from("<I", container, offset + 4)
        out[container[offset:offset + 4].decode()] = container[offset + 8:offset + 8 + size]
    return out


TEXTURED = """ps_4_0
.input SV_POSITION0 v0 xyzw position unused
.input COLOR0 v1 xyzw
.input TEXCOORD0 v2 xy
.output SV_TARGET0 o0 xyzw
.sampler smp s0
.texture tex t0
mov r0.xy, v2.xyxx
mov r1.xyzw, v1.xyzw
sample r0.xyzw, r0.xyxx, t0.xyzw, s0
mul r0.xyzw, r0.xyzw, r1.xyzw
mov o0.xyzw, r0.xyzw
ret
"""

CBUFFER = """ps_5_0
.input SV_POSITION0 v0 xyzw position unused
.input COLOR0 v1 xyzw
.output SV_TARGET0 o0 xyzw
.cbuffer c cb0 2
.var factor 0 16
.var add 16 16
mov r0.xyzw, v1.xyzw
mov r1.xyzw, cb0[1].xyzw
mov r2.xyzw, cb0[0].xyzw
mul r0.xyzw, r0.xyzw, r2.xyzw
add r0.xyzw, r0.xyzw, r1.xyzw
mov_sat r0.xyzw, r0.xyzw
mov o0.xyzw, r0.xyzw
ret
"""


class Checksum(unittest.TestCase):
    def test_matches_the_compilers_containers(self):
        # The three end in each kind of final block: 48, 56 and 60 bytes past the last whole one.
        for name in ("textured", "vertex", "cbuffer"):
            with self.subTest(name):
                container = reference(name)
                self.assertEqual(checksum(container), container[4:20])

    def test_depends_on_every_byte_after_the_field(self):
        container = bytearray(reference("textured"))
        base = checksum(bytes(container))
        for position in (20, 100, len(container) - 1):
            changed = bytearray(container)
            changed[position] ^= 1
            self.assertNotEqual(checksum(bytes(changed)), base)
        container[4] ^= 0xFF  # the field itself is not read
        self.assertEqual(checksum(bytes(container)), base)


class Assemble(unittest.TestCase):
    def test_reproduces_the_compilers_chunks(self):
        for source, name, compared in ((TEXTURED, "textured", ("ISGN", "OSGN", "SHDR")),
                                       (CBUFFER, "cbuffer", ("SHDR",))):
            mine, theirs = chunks(assemble(source)), chunks(reference(name))
            for tag in compared:
                with self.subTest(name=name, chunk=tag):
                    self.assertEqual(mine[tag].hex(), theirs[tag].hex())

    def test_the_container_is_sealed(self):
        container = assemble(TEXTURED)
        self.assertEqual(container[:4], b"DXBC")
        self.assertEqual(struct.unpack_from("<I", container, 24)[0], len(container))
        self.assertEqual(checksum(container), container[4:20])

    def test_encodings_of_modifiers_and_operands(self):
        cases = [
            # (instruction, expected tokens after the version and length words)
            ("discard_nz v1.x", [0x0304000D, 0x0010100A, 1]),
            ("mov r0.x, -|v1.y|", [0x06000036, 0x00100012, 0, 0x8010101A, 0x000000C1, 1]),
            ("mov r0, l(1.0, 0, -2, 0x10)", [0x08000036, 0x001000F2, 0, 0x00004002, 0x3F800000, 0, 0xFFFFFFFE, 16]),
            ("round_z r0.xy, v1.xyzw", [0x05000043, 0x00100032, 0, 0x00101E46, 1]),
        ]
        for source, expected in cases:
            with self.subTest(source):
                code = chunks(assemble(f"ps_4_0\n.input COLOR0 v1 xyzw\n{source}\n"))["SHDR"]
                words = list(struct.unpack(f"<{len(code) // 4}I", code))
                body = words[2 + 3:]  # version, length, the input declaration
                if source.startswith(("mov", "round")):
                    body = body[2:]   # dcl_temps
                self.assertEqual([f"{w:08x}" for w in body], [f"{w:08x}" for w in expected])

    def test_constant_rows_chosen_by_a_register(self):
        cases = [
            # (source operand, its tokens)
            ("cb3[r0.x + 2]", [0x06208E46, 3, 2, 0x0010000A, 0]),
            ("cb3[r1.w]", [0x06208E46, 3, 0, 0x0010003A, 1]),
            ("cb0[r2.y + 45].x", [0x0620800A | 0, 0, 45, 0x0010001A, 2]),
        ]
        for operand, expected in cases:
            with self.subTest(operand):
                code = chunks(assemble(f"vs_4_0\n.cbuffer C cb{operand[2]} 64\nmov r3, {operand}\n"))["SHDR"]
                words = list(struct.unpack(f"<{len(code) // 4}I", code))
                self.assertEqual(words[2] >> 11 & 1, 1, "the buffer is declared dynamically indexed")
                body = words[2 + 4 + 2:]  # version, length, the buffer declaration, dcl_temps
                self.assertEqual([f"{w:08x}" for w in body[3:3 + len(expected)]], [f"{w:08x}" for w in expected])

    def test_geometry_shader_declarations_and_vertex_operands(self):
        source = ("gs_4_0\n.primitive triangle\n.topology trianglestrip\n.maxvertices 3\n"
                  ".input SV_POSITION0 v0 xyzw position\n.output SV_POSITION0 o0 xyzw position\n"
                  "mov o0, v[2][0]\nemit\ncut\nret\n")
        parts = chunks(assemble(source))
        words = list(struct.unpack(f"<{len(parts['SHDR']) // 4}I", parts["SHDR"]))
        self.assertEqual(words[0] >> 16, 2, "the program type is geometry")
        expected = [
            0x05000061, 0x002010F2, 3, 0, 1,  # dcl_input_siv v[3][0].xyzw, position
            0x0100185D,                        # dcl_inputprimitive triangle
            0x0100285C,                        # dcl_outputtopology trianglestrip
            0x04000067, 0x001020F2, 0, 1,      # dcl_output_siv o0.xyzw, position
            0x0200005E, 3,                     # dcl_maxout 3
            0x06000036, 0x001020F2, 0, 0x00201E46, 2, 0,  # mov o0, v[2][0]
            0x01000013, 0x01000009, 0x0100003E,           # emit, cut, ret
        ]
        self.assertEqual([f"{w:08x}" for w in words[2:]], [f"{w:08x}" for w in expected])
        program, = struct.unpack_from("<I", parts["RDEF"], 16)
        self.assertEqual(program >> 16, 0x4753, "the resource chunk names a geometry shader")
        with self.assertRaises(AsmError):
            assemble("gs_4_0\n.input SV_POSITION0 v0 xyzw position\nret\n")

    def test_errors_name_their_line(self):
        cases = [
            ("mov r0, v1\n", 1),                      # no version line
            ("ps_4_0\nfoo r0, r1\n", 2),              # unknown instruction
            ("ps_4_0\nmul r0, r1\n", 2),              # operand count
            ("ps_4_0\n\nmov r0.xq, r1\n", 3),         # bad components
            ("ps_4_0\nif r0.x\n", 2),                 # a test needs _z or _nz
            ("ps_4_0\n.input COLOR0\n", 2),           # malformed directive
        ]
        for source, line in cases:
            with self.subTest(source):
                with self.assertRaises(AsmError) as caught:
                    assemble(source)
                self.assertEqual(caught.exception.line, line)


if __name__ == "__main__":
    unittest.main()
