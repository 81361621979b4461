#!/usr/bin/env python3
"""The project's shader assembler, run on the build host:
    shaderasm.py --target dxbc|d3d9 [-o OUT] SOURCE
assembles shader-model 4 assembly into a DXBC container (dxbc), or shader-model 2/3 assembly into
a Direct3D 9 token stream (d3d9). Other targets plug in by name."""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from asm_parse import AsmError  # noqa: E402


def _dxbc(text):
    from dxbc_sm4 import assemble
    return assemble(text)


def _d3d9(text):
    from d3d9_sm2 import assemble
    return assemble(text)


TARGETS = {"dxbc": _dxbc, "d3d9": _d3d9}


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--target", required=True, choices=sorted(TARGETS))
    parser.add_argument("-o", "--output")
    parser.add_argument("source")
    args = parser.parse_args(argv)
    with open(args.source, encoding="utf-8") as f:
        text = f.read()
    try:
        code = TARGETS[args.target](text)
    except AsmError as error:
        print(f"{args.source}: {error}", file=sys.stderr)
        return 1
    if args.output:
        with open(args.output, "wb") as f:
            f.write(code)
    else:
        sys.stdout.buffer.write(code)
    return 0


if __name__ == "__main__":
    sys.exit(main())
