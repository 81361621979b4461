#!/usr/bin/env python3
"""Builds the Direct3D 9 shader packs from the templates in Source/Library/Main/Shaders/D3D9: the
base archive (every base shader a 2-D draw or the mask can select, assembled to a shader-model 2
token stream and stored under its file name in a packed archive), the RGBA-mix pack (512 sizes,
then the prebuilt shaders in that order) and the filter archive (every named filter shader, from
the Filter*.ps.tmpl templates).
Each is packed with the library's LZ form and written as Base64 text with a size prefix into one
C++ source file.
    d3d9_pack.py --templates DIR --output FILE.cpp [--dump DIR]"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from asm_archive import build_archive  # noqa: E402
from asm_lzpack import base64_with_size, lz_pack  # noqa: E402
from asm_parse import AsmError  # noqa: E402
from asm_template import assemble_entry  # noqa: E402
from d3d9_filter_asm import HELPERS, filter_entries, prebuilt_mix_entries  # noqa: E402
from d3d9_sm2 import assemble  # noqa: E402

VARIANTS = 7


def base_entries():
    """(file name, template, values) of the base archive. The 2-D draw binds only shaders with
    `ach0` (the alpha test is a render state here) and blend 0 (a draw through a blend graph takes
    the stage programs), so the other names the program looks for are absent and skipped."""
    entries = [("Base2DVertexShader.vso", "Base2D.vs.tmpl", {})]
    for t in range(VARIANTS):
        entries.append((f"ps_nonetex_type{t}_ach0.pso", "Draw2D.ps.tmpl", {"blend": -1, "variant": t, "c": 0, "t": 1}))
    for t in range(VARIANTS):
        for c in range(2):
            for l in range(2):
                entries.append((f"ps_blend0_type{t}_igcolor{c}_igtalpha{l}_ach0.pso", "Draw2D.ps.tmpl",
                                {"blend": 0, "variant": t, "c": c, "t": l}))
    entries.append(("ps_mask_blend.pso", "Mask.ps.tmpl", {"channel": -1, "reverse": 0}))
    for reverse in (0, 1):
        for channel, letter in enumerate("argb"):
            suffix = "_reverse" if reverse else ""
            entries.append((f"ps_mask_blend_use_grhandle_ch{letter}{suffix}.pso", "Mask.ps.tmpl",
                            {"channel": channel, "reverse": reverse}))
    return entries + model_entries()


def model_entries():
    """The model shaders (shader model 3), named by what they do; the model shader selection
    decodes a draw's variant numbers into these names. vs: o outline, l lit, s highlight, f fog
    mode, m skinning (0 rigid, 1 four bones, 2 eight). ps: t toon type, s highlight, k second layer
    blend + 1, d diffuse gradation multiplied, p specular gradation added, r sphere (1 multiply,
    2 add), m1 the highlight scaled by the specular map. The many-light pair, lit per pixel:
    model_vs_pp (n normal map, f fog mode, m skinning) and model_ps_pp (s highlight, n normal map,
    m specular map, k second layer blend + 1; for the toon types t1 with d and p, t2 with r as
    above). Beside shadow maps the model_ps_pp names end in _sm1. Drawing into a shadow map: model_vs_depth
    (m skinning) and model_ps_depth."""
    entries = []
    off = {"pp": 0, "nm": 0, "m": 0}
    for f in range(4):
        for m in range(3):
            for o, l, s in ((1, 0, 0), (0, 0, 0), (0, 1, 0), (0, 1, 1)):
                entries.append((f"model_vs_o{o}_l{l}_s{s}_f{f}_m{m}.vso", "Model.vs.tmpl",
                                {**off, "outline": o, "lit": l, "highlight": s, "fog": f, "bones": 4 * m}))
    pixel = [(0, s, k, 0, 0, 0, 0) for s in range(2) for k in range(5)]
    pixel += [(1, 0, 0, d, p, 0, 0) for d in range(2) for p in range(2)]
    pixel += [(2, 0, 0, 0, 0, r, 0) for r in range(3)]
    pixel += [(0, 1, k, 0, 0, 0, 1) for k in range(5)]
    for t, s, k, d, p, r, sm in pixel:
        entries.append((f"model_ps_t{t}_s{s}_k{k}_d{d}_p{p}_r{r}{'_m1' if sm else ''}.pso", "Model.ps.tmpl",
                        {**off, "toon": t, "highlight": s, "k": k, "dl": d, "sl": p, "sp": r, "m": sm}))
    for n in range(2):
        for f in range(4):
            for m in range(3):
                entries.append((f"model_vs_pp_n{n}_f{f}_m{m}.vso", "Model.vs.tmpl",
                                {"outline": 0, "lit": 0, "highlight": 0, "fog": f, "bones": 4 * m, "pp": 1,
                                 "nm": n}))
    for s in range(2):
        for n in range(2):
            for sm in range(2):
                for k in range(5):
                    entries.append((f"model_ps_pp_s{s}_n{n}_m{sm}_k{k}.pso", "Model.ps.tmpl",
                                    {"toon": 0, "highlight": s, "k": k, "dl": 0, "sl": 0, "sp": 0, "m": sm,
                                     "pp": 1, "nm": n}))
    for s in range(2):
        for n in range(2):
            for d in range(2):
                for p in range(2):
                    entries.append((f"model_ps_pp_t1_s{s}_n{n}_d{d}_p{p}.pso", "Model.ps.tmpl",
                                    {"toon": 1, "highlight": s, "k": 0, "dl": d, "sl": p, "sp": 0, "m": 0,
                                     "pp": 1, "nm": n}))
    for s in range(2):
        for r in range(3):
            entries.append((f"model_ps_pp_t2_s{s}_r{r}.pso", "Model.ps.tmpl",
                            {"toon": 2, "highlight": s, "k": 0, "dl": 0, "sl": 0, "sp": r, "m": 0, "pp": 1,
                             "nm": 0}))
    # Beside shadow maps every many-light pixel shader has its shaded twin.
    entries += [(name.replace(".pso", "_sm1.pso"), template, {**values, "sm": 1})
                for name, template, values in entries if name.startswith("model_ps_pp_")]
    for m in range(3):
        entries.append((f"model_vs_depth_m{m}.vso", "Model.vs.tmpl",
                        {**off, "outline": 0, "lit": 0, "highlight": 0, "fog": 0, "bones": 4 * m, "depth": 1}))
    entries.append(("model_ps_depth.pso", "Model.ps.tmpl", {"depth": 1}))
    return [(name, template, {"depth": 0, "sm": 0, **values}) for name, template, values in entries]


def build(template_dir, dump_dir=None):
    sources = {}
    files = []
    for name, template, values in base_entries():
        code = assemble_entry(assemble, AsmError, template_dir, sources, name, template, values, dump_dir)
        files.append((name, code))
    filters = []
    for name, template, values in filter_entries():
        code = assemble_entry(assemble, AsmError, template_dir, sources, name, template, {**HELPERS, **values},
                              dump_dir)
        filters.append((name, code))
    mix = [assemble_entry(assemble, AsmError, template_dir, sources, name, template, {**HELPERS, **values})
           for name, template, values in prebuilt_mix_entries()]
    mix_block = b"".join(len(code).to_bytes(2, "little") for code in mix) + b"".join(mix)
    return build_archive(files), mix_block, build_archive(filters)


def write_source(path, texts):
    with open(path, "w", encoding="ascii") as f:
        f.write("// Generated by tools/shader-asm/d3d9_pack.py from Source/Library/Main/Shaders/D3D9.\n")
        f.write("namespace VaDed {\n")
        for symbol, text in texts:
            f.write(f"extern char {symbol}[];\n")
            f.write(f"char {symbol}[] =\n")
            for i in range(0, len(text), 100):
                f.write(f'    "{text[i:i + 100]}"\n')
            f.write(";\n")
        f.write("}  // namespace VaDed\n")


def main(argv=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("--templates", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--dump")
    args = parser.parse_args(argv)
    try:
        archive, mix, filters = build(args.templates, args.dump)
    except AsmError as error:
        print(f"d3d9_pack: {error}", file=sys.stderr)
        return 1
    write_source(args.output, [("D3D9BaseShaderPackText", base64_with_size(lz_pack(archive))),
                               ("D3D9RgbaMixShaderPackText", base64_with_size(lz_pack(mix))),
                               ("D3D9FilterShaderPackText", base64_with_size(lz_pack(filters)))])
    return 0


if __name__ == "__main__":
    sys.exit(main())
