"""Templates that include shared files, and the size table of a pack whose entries share codes."""
import os
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

from asm_parse import AsmError  # noqa: E402
import asm_template  # noqa: E402
import dxbc_pack  # noqa: E402

SHADER = """ps_4_0
.input COLOR0 v1 xyzw
.output SV_TARGET0 o0 xyzw
#include Tail.inc
"""
TAIL = """mov r0, v1
#if bright
add_sat r0.xyz, r0.xyzx, l({bright}, {bright}, {bright}, 0)
#endif
mov o0, r0
ret
"""


class Templates(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        for name, text in (("Shader.ps.tmpl", SHADER), ("Tail.inc", TAIL)):
            with open(os.path.join(self.dir.name, name), "w", encoding="utf-8") as f:
                f.write(text)

    def tearDown(self):
        self.dir.cleanup()

    def test_an_included_file_is_expanded_with_the_includers_values(self):
        text = asm_template.expand(asm_template.load(self.dir.name, "Shader.ps.tmpl"), bright=0.5)
        self.assertIn("add_sat r0.xyz, r0.xyzx, l(0.5, 0.5, 0.5, 0)", text)
        self.assertIn("mov o0, r0", text)
        self.assertNotIn("#include", text)
        plain = asm_template.expand(asm_template.load(self.dir.name, "Shader.ps.tmpl"), bright=0)
        self.assertNotIn("add_sat", plain)

    def test_a_file_that_includes_itself_is_refused(self):
        with open(os.path.join(self.dir.name, "Tail.inc"), "w", encoding="utf-8") as f:
            f.write("#include Shader.ps.tmpl\n")
        with self.assertRaises(AsmError):
            asm_template.load(self.dir.name, "Shader.ps.tmpl")

    def test_entries_of_one_name_share_one_stored_code(self):
        entries = [("A.pso", "Shader.ps.tmpl", {"bright": 0}), None, ("B.pso", "Shader.ps.tmpl", {"bright": 0.25}),
                   ("A.pso", "Shader.ps.tmpl", {"bright": 0}), ("B.pso", "Shader.ps.tmpl", {"bright": 0.25})]
        block = dxbc_pack.build(self.dir.name, entries=entries)
        sizes = struct.unpack_from("<5H", block)
        self.assertEqual(sizes[1], 0)
        self.assertEqual(sizes[3], dxbc_pack.SHARED_ENTRY | 0)
        self.assertEqual(sizes[4], dxbc_pack.SHARED_ENTRY | 2)
        self.assertEqual(len(block), 10 + sizes[0] + sizes[2], "each code is stored once")
        self.assertEqual(block[10:14], b"DXBC")
        self.assertEqual(block[10 + sizes[0]:14 + sizes[0]], b"DXBC")


class StandardPack(unittest.TestCase):
    def test_the_per_pixel_pair_exists_exactly_for_four_lights_and_more(self):
        entries = dxbc_pack.normal3d_entries()
        self.assertEqual(len(entries), 2822)
        for s in range(2):
            for l6, kinds in enumerate(dxbc_pack.L6_SEQUENCES):
                entry = entries[8 + 0 + 2 * (3 + 7 * (l6 + 84 * s))]  # T 0, V 3
                lights = sum(1 for k in kinds if k)
                if lights < 4:
                    self.assertIsNone(entry, kinds)
                else:
                    self.assertEqual(entry[2]["count"], lights)
                    self.assertEqual(entry[2]["sm"], s)
                    self.assertEqual(entry[2]["variant"], 3)

    def test_shadow_maps_light_the_three_light_pair_per_pixel_by_the_maps(self):
        entries = dxbc_pack.normal3d_entries()
        lit_vertex = 8 + 2352 + 2 + 4
        lit_pixel = lit_vertex + 160 + 2 + 14
        for fog in range(4):
            for l3 in range(20):
                plain, shaded = entries[lit_vertex + l3 + 20 * fog], entries[lit_vertex + l3 + 20 * (fog + 4)]
                self.assertEqual((plain[2]["pp"], plain[2]["lit"], plain[2]["fog"]), (0, 1, fog))
                self.assertEqual((shaded[2]["pp"], shaded[2]["sm"], shaded[2]["fog"]), (1, 1, fog))
        for c3, classes in enumerate(dxbc_pack.C3_TRIPLES):
            plain, shaded = entries[lit_pixel + 1 + 2 * (6 + 7 * c3)], entries[lit_pixel + 1 + 2 * (6 + 7 * (c3 + 10))]
            self.assertEqual((plain[2]["pp"], plain[2]["ach"], plain[2]["variant"]), (0, 1, 6))
            self.assertEqual((shaded[2]["sm"], shaded[2]["count"]), (1, sum(1 for c in classes if c)))


if __name__ == "__main__":
    unittest.main()
