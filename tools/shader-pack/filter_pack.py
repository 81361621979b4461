#!/usr/bin/env python3
"""Builds the Direct3D 11 filter shader packs from the templates in d3d11-filters: every named
filter shader assembled to a DXBC container and stored under its file name in a name table (entry
count; per entry name length, name and code size; then the codes), and the 512 prebuilt RGBA-mix
entries behind a size table. Both are packed with the library's LZ form and written as Base64 text
with a size prefix into one C++ source file.
    filter_pack.py --output FILE.cpp [--dump DIR]"""
import argparse
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "shader-asm"))
sys.path.insert(0, HERE)

import filter_asm  # noqa: E402
from asm_lzpack import base64_with_size, lz_pack  # noqa: E402
from asm_parse import AsmError  # noqa: E402
from asm_template import expand  # noqa: E402
from dxbc_sm4 import assemble  # noqa: E402

TEMPLATES = os.path.join(HERE, "d3d11-filters")
LETTERS = "RGBA"
BLEND_WORDS = ["Normal", None, "Multiple", "Difference", "Add", "Screen", "Overlay", "Dodge", "Burn", "Darken",
               "Lighten", "SoftLight", "HardLight", "Exclusion", "Normal_AlphaCh", "Add_AlphaCh", "Multiple_AOnly"]
HELPERS = {name: getattr(filter_asm, name) for name in
           ("head", "to_bytes", "out_bytes", "floor_div", "unpremultiply", "premultiply", "luminance", "vec",
            "measure", "hue_quotients", "hue_colour", "recompose", "normalize3")}


def pma_pair(name, template, **values):
    """A shader and its twin for premultiplied alpha."""
    return [(f"{name}.pso", template, {**values, "pma": 0}), (f"{name}_PMA.pso", template, {**values, "pma": 1})]


def named_shaders():
    """(file name, template, values) of every named filter shader."""
    entries = [("Mono.pso", "Mono.ps.tmpl", {})]
    for size in (8, 16, 32):
        entries.append((f"Gauss_{size:02d}Pixel_PS.pso", "Gauss.ps.tmpl", {"taps": size // 2}))
    for divisor, samples in ((2, 1), (4, 4), (8, 16)):
        entries.append((f"DownScaleX{divisor}.pso", "DownScale.ps.tmpl", {"samples": samples}))
    for greater in (0, 1):
        for fill in (0, 1):
            word = ("Fill" if fill else "") + ("Greater" if greater else "Less")
            entries += pma_pair(f"BrightClip{word}", "BrightClip.ps.tmpl", fill=fill, greater=greater)
    entries += pma_pair("BrightnessScale", "BrightScale.ps.tmpl")
    entries += pma_pair("Hsb_HSB_BASE", "Hsb.ps.tmpl", lock=0)
    entries += pma_pair("Hsb_HSB_HLOCK", "Hsb.ps.tmpl", lock=1)
    entries += pma_pair("Invert", "Invert.ps.tmpl")
    entries += pma_pair("Level", "Level.ps.tmpl")
    entries += pma_pair("TwoColor", "TwoColor.ps.tmpl")
    entries += pma_pair("GradientMap", "GradientMap.ps.tmpl", rev=0)
    entries += pma_pair("GradientMapRev", "GradientMap.ps.tmpl", rev=1)
    entries += pma_pair("Replacement", "Replacement.ps.tmpl")
    entries.append(("PremultipliedAlpha.pso", "Alpha.ps.tmpl", {"to": 1}))
    entries.append(("InterpolatedAlpha.pso", "Alpha.ps.tmpl", {"to": 0}))
    # Y2uv1: the chroma in a UV graph of its own; Y2uv2: in the source pixel beside the luminance.
    for uv in (1, 2):
        entries.append((f"Y2uv{uv}ToRgb.pso", "Yuv.ps.tmpl", {"uv": uv == 1, "rra": 0}))
        entries.append((f"Y2uv{uv}ToRgb_RRA.pso", "Yuv.ps.tmpl", {"uv": uv == 1, "rra": 1}))
    for name, step in (("SSAO", "occlusion"), ("SSAO_Blur", "blur"), ("SSAO_MIX", "mix")):
        entries.append((f"{name}.pso", "Ssao.ps.tmpl", {"step": step}))
    entries.append(("FloatColorScale.pso", "FloatColorScale.ps.tmpl", {}))
    entries.append(("Bicubic.pso", "Bicubic.ps.tmpl", {}))
    entries.append(("Lanczos3.pso", "Lanczos3.ps.tmpl", {}))
    # The blend modes by code, with their premultiplied twins (code + 17).
    for mode, word in enumerate(BLEND_WORDS):
        if word:
            entries += pma_pair(f"BasBF_{word}", "Blend.ps.tmpl", mode=mode)
    # The RGBA mix: the generic shader, the source colour with a blend channel as alpha, and one
    # source channel in every colour with a blend channel as alpha.
    entries += pma_pair("RGBAMix_Base", "RgbaMix.ps.tmpl", generic=1)
    for pma in (0, 1):
        suffix = "_PMA" if pma else ""
        for a in range(4):
            entries.append((f"RGBAMix_SRSGSBB{LETTERS[a]}{suffix}.pso", "RgbaMix.ps.tmpl",
                            {"generic": 0, "sel": (0, 1, 2, 4 + a)}))
            for c in range(3):
                l = LETTERS[c]
                entries.append((f"RGBAMix_S{l}S{l}S{l}B{LETTERS[a]}{suffix}.pso", "RgbaMix.ps.tmpl",
                                {"generic": 0, "sel": (c, c, c, 4 + a)}))
    return entries


def prebuilt_mix():
    """The 512 prebuilt RGBA-mix entries at pma + 2 (A + 4 (B + 4 (G + 4 R)))."""
    entries = []
    for r in range(4):
        for g in range(4):
            for b in range(4):
                for a in range(4):
                    for pma in (0, 1):
                        entries.append((f"RGBAMix_{r}{g}{b}{a}_{pma}.pso", "RgbaMix.ps.tmpl",
                                        {"generic": 0, "sel": (r, g, b, a)}))
    return entries


class Assembler:
    def __init__(self, dump_dir=None):
        self.sources = {}
        self.dump_dir = dump_dir

    def __call__(self, name, template, values):
        if template not in self.sources:
            with open(os.path.join(TEMPLATES, template), encoding="utf-8") as f:
                self.sources[template] = f.read()
        text = expand(self.sources[template], **HELPERS, **values)
        try:
            code = assemble(text)
        except AsmError as error:
            raise AsmError(f"{name} ({template} {values}): {error}")
        if self.dump_dir:
            with open(os.path.join(self.dump_dir, name + ".asm"), "w", encoding="utf-8") as f:
                f.write(text)
        return code


def build(dump_dir=None):
    run = Assembler(dump_dir)
    named = [(name.encode("ascii"), run(name, template, values)) for name, template, values in named_shaders()]
    table = struct.pack("<I", len(named))
    for name, code in named:
        table += struct.pack("<H", len(name)) + name + struct.pack("<I", len(code))
    archive = table + b"".join(code for _, code in named)
    mix = [run(name, template, values) for name, template, values in prebuilt_mix()]
    if any(len(code) > 0xFFFF for code in mix):
        raise AsmError("a prebuilt RGBA-mix entry is larger than a size-table entry holds")
    mix_block = b"".join(len(c).to_bytes(2, "little") for c in mix) + b"".join(mix)
    return archive, mix_block


def write_source(path, texts):
    with open(path, "w", encoding="ascii") as f:
        f.write("// Generated by tools/shader-pack/filter_pack.py from tools/shader-pack/d3d11-filters.\n")
        f.write("namespace VaDed {\n")
        for symbol, text in texts:
            f.write(f"extern const char {symbol}[];\n")
            f.write(f"const char {symbol}[] =\n")
            for i in range(0, len(text), 100):
                f.write(f'    "{text[i:i + 100]}"\n')
            f.write(";\n")
        f.write("}  // namespace VaDed\n")


def main(argv=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("--output", required=True)
    parser.add_argument("--dump")
    args = parser.parse_args(argv)
    try:
        archive, mix = build(args.dump)
    except AsmError as error:
        print(f"filter_pack: {error}", file=sys.stderr)
        return 1
    write_source(args.output, [("D3D11FilterShaderPackText", base64_with_size(lz_pack(archive))),
                               ("D3D11RgbaMixShaderPackText", base64_with_size(lz_pack(mix)))])
    return 0


if __name__ == "__main__":
    sys.exit(main())
