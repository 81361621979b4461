"""The common front end of the shader assembler: turns assembly text into statements whose
operands are already split into their parts. The back ends (one per bytecode family) give the
statements their meaning; nothing here knows an opcode.

A line holds one statement: an instruction (`mul_sat r0.xyzw, v1, cb0[2].x`), a directive
(`.input COLOR0 v1 xyzw`) or a version line (`ps_4_0`). `//` and `;` start comments. Operand
syntax: an optional `-`, an optional `|...|` around the register, a register (`r0`, `v1`, `o0`,
`t0`, `s0`, `c4`, `cb0[3]`, `x0[2]`), an optional component part after a dot, or an immediate
`l(1.0, 0, 0, 0)`.
"""
import re
import struct
from dataclasses import dataclass, field


class AsmError(Exception):
    def __init__(self, message, line=None):
        super().__init__(f"line {line}: {message}" if line is not None else message)
        self.line = line


@dataclass
class Operand:
    kind: str                    # register type letters ("r", "v", "cb", ...) or "l" for an immediate
    indices: list = field(default_factory=list)
    components: str = ""         # the letters after the dot, "" when absent
    negate: bool = False
    absolute: bool = False
    values: list = field(default_factory=list)  # immediate values as 32-bit patterns
    text: str = ""
    relative: tuple = None       # (temporary register, component) added to the last index
    addressed: str = ""          # the address register's component added to the register number


@dataclass
class Statement:
    line: int
    name: str                    # the instruction or directive name, lower case, modifiers removed
    modifiers: list              # the `_xxx` suffixes that are modifiers (e.g. "sat", "nz")
    operands: list
    directive: bool = False
    words: list = field(default_factory=list)  # a directive's plain words


_REGISTER = re.compile(r"^([a-zA-Z]+?)(\d+)((?:\[\d+\])*)$")
_INDEXED = re.compile(r"^([a-zA-Z]+)((?:\[\d+\])+)$")
_COMPONENTS = set("xyzwrgba")
_RELATIVE = re.compile(r"^([a-zA-Z]+)(\d+)\[\s*r(\d+)\.([xyzw])\s*(?:\+\s*(\d+)\s*)?\]")
# c[a0.x + 94]: a constant register picked by the address register (shader model 2 and 3).
_ADDRESSED = re.compile(r"^([a-zA-Z]+)\[\s*a0\.([xyzw])\s*(?:\+\s*(\d+)\s*)?\]")


def immediate_bits(text):
    """A 32-bit pattern: floats as IEEE single, integers (decimal or hex) as two's complement."""
    t = text.strip()
    try:
        if re.fullmatch(r"[-+]?0[xX][0-9a-fA-F]+", t):
            return int(t, 16) & 0xFFFFFFFF
        if re.fullmatch(r"[-+]?\d+", t):
            return int(t) & 0xFFFFFFFF
        return struct.unpack("<I", struct.pack("<f", float(t)))[0]
    except (ValueError, struct.error):
        raise AsmError(f"bad immediate value '{text}'")


def split_operands(text):
    """Splits at commas outside parentheses and brackets."""
    parts, depth, current = [], 0, ""
    for ch in text:
        if ch in "([":
            depth += 1
        elif ch in ")]":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += ch
    if current.strip():
        parts.append(current.strip())
    return parts


def parse_operand(text, line=None):
    op = Operand(kind="", text=text)
    t = text.strip()
    if t.startswith("-"):
        op.negate = True
        t = t[1:].strip()
    if t.startswith("l(") and t.endswith(")"):
        op.kind = "l"
        op.values = [immediate_bits(v) for v in split_operands(t[2:-1])]
        if len(op.values) not in (1, 4):
            raise AsmError(f"an immediate has 1 or 4 values: '{text}'", line)
        return op
    if t.startswith("|"):
        end = t.rfind("|")
        if end <= 0:
            raise AsmError(f"unclosed '|' in '{text}'", line)
        op.absolute = True
        t = t[1:end] + t[end + 1:]
    addressed = _ADDRESSED.match(t)
    if addressed:
        op.kind = addressed.group(1).lower()
        op.indices = [int(addressed.group(3) or 0)]
        op.addressed = addressed.group(2)
        t = t[addressed.end():]
        comps = t[1:] if t.startswith(".") else ""
        if t and not t.startswith(".") or comps and not set(comps) <= _COMPONENTS:
            raise AsmError(f"bad operand '{text}'", line)
        op.components = comps.translate(str.maketrans("rgba", "xyzw"))
        return op
    relative = _RELATIVE.match(t)
    if relative:
        # cb3[r0.x + 12]: the row is a temporary's component plus an offset.
        op.kind = relative.group(1).lower()
        op.indices = [int(relative.group(2)), int(relative.group(5) or 0)]
        op.relative = (int(relative.group(3)), "xyzw".index(relative.group(4)))
        t = t[relative.end():]
        comps = t[1:] if t.startswith(".") else ""
        if t and not t.startswith(".") or comps and not set(comps) <= _COMPONENTS:
            raise AsmError(f"bad operand '{text}'", line)
        op.components = comps.translate(str.maketrans("rgba", "xyzw"))
        return op
    base, _, comps = t.partition(".")
    if comps and not set(comps) <= _COMPONENTS:
        raise AsmError(f"bad component part '.{comps}'", line)
    op.components = comps.translate(str.maketrans("rgba", "xyzw"))
    m = _REGISTER.match(base)
    if m:
        op.kind = m.group(1).lower()
        op.indices = [int(m.group(2))] + [int(i) for i in re.findall(r"\[(\d+)\]", m.group(3))]
        return op
    m = _INDEXED.match(base)
    if m:
        op.kind = m.group(1).lower()
        op.indices = [int(i) for i in re.findall(r"\[(\d+)\]", m.group(2))]
        return op
    if re.fullmatch(r"[a-zA-Z]+", base):
        op.kind = base.lower()
        return op
    raise AsmError(f"bad operand '{text}'", line)


def parse(text, modifiers=("sat", "nz", "z")):
    """The statements of a source text, in order. `modifiers` are the suffixes split off
    instruction names."""
    statements = []
    for number, raw in enumerate(text.splitlines(), start=1):
        line = re.split(r"//|;", raw, maxsplit=1)[0].strip()
        if not line:
            continue
        head, _, rest = line.partition(" ")
        rest = rest.strip()
        if head.startswith("."):
            statements.append(Statement(number, head[1:].lower(), [], [], directive=True, words=rest.split()))
            continue
        name = head.lower()
        found = []
        while True:
            base, sep, suffix = name.rpartition("_")
            if sep and suffix in modifiers and base:
                found.insert(0, suffix)
                name = base
            else:
                break
        operands = [parse_operand(p, number) for p in split_operands(rest)] if rest else []
        statements.append(Statement(number, name, found, operands))
    return statements
