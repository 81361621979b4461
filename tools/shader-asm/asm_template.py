"""Shader templates: many variants of one assembly text. A template line is kept, dropped or
repeated by directives evaluated against the variant's values:
    #if EXPR / #elif EXPR / #else / #endif
    #for NAME in EXPR / #endfor
and `{EXPR}` in a kept line is replaced by its value. Expressions are Python expressions over the
variant's values only. `#include FILE` stands for the lines of FILE (beside the template), taken in
before anything is evaluated, so that templates share code that reads the same values."""
import os
import re

from asm_parse import AsmError

_FIELD = re.compile(r"\{([^{}]+)\}")


def _evaluate(expr, values, line):
    try:
        return eval(expr, {"__builtins__": {"range": range, "len": len}}, dict(values))
    except Exception as error:  # noqa: BLE001 - any fault in a template expression is the template's
        raise AsmError(f"template expression '{expr}': {error}", line)


def expand(text, **values):
    """The assembly text of one variant."""
    lines = text.splitlines()
    out = []

    def block(start, end, scope):
        i = start
        stack = []  # per open #if: [this branch taken, any branch taken]
        while i < end:
            raw = lines[i]
            stripped = raw.strip()
            active = all(s[0] for s in stack)
            if stripped.startswith("#if "):
                taken = active and bool(_evaluate(stripped[4:], scope, i + 1))
                stack.append([taken, taken])
            elif stripped.startswith("#elif "):
                if not stack:
                    raise AsmError("#elif without #if", i + 1)
                outer = all(s[0] for s in stack[:-1])
                taken = outer and not stack[-1][1] and bool(_evaluate(stripped[6:], scope, i + 1))
                stack[-1] = [taken, stack[-1][1] or taken]
            elif stripped == "#else":
                if not stack:
                    raise AsmError("#else without #if", i + 1)
                outer = all(s[0] for s in stack[:-1])
                stack[-1] = [outer and not stack[-1][1], True]
            elif stripped == "#endif":
                if not stack:
                    raise AsmError("#endif without #if", i + 1)
                stack.pop()
            elif stripped.startswith("#for "):
                m = re.fullmatch(r"#for\s+(\w+)\s+in\s+(.+)", stripped)
                if not m:
                    raise AsmError("malformed #for", i + 1)
                close = _matching_endfor(i)
                if active:
                    for item in _evaluate(m.group(2), scope, i + 1):
                        block(i + 1, close, {**scope, m.group(1): item})
                i = close
            elif stripped == "#endfor":
                raise AsmError("#endfor without #for", i + 1)
            elif active:
                out.append(_FIELD.sub(lambda f: str(_evaluate(f.group(1), scope, i + 1)), raw))
            i += 1
        if stack:
            raise AsmError("#if without #endif", end)

    def _matching_endfor(start):
        depth = 0
        for j in range(start, len(lines)):
            s = lines[j].strip()
            if s.startswith("#for "):
                depth += 1
            elif s == "#endfor":
                depth -= 1
                if depth == 0:
                    return j
        raise AsmError("#for without #endfor", start + 1)

    block(0, len(lines), values)
    return "\n".join(out) + "\n"


def load(template_dir, template, including=()):
    """The text of `template` with its `#include` lines replaced by the included files' texts."""
    if template in including:
        raise AsmError(f"{template} includes itself")
    with open(os.path.join(template_dir, template), encoding="utf-8") as f:
        lines = f.read().splitlines()
    out = []
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if stripped.startswith("#include"):
            words = stripped.split()
            if len(words) != 2:
                raise AsmError(f"{template}: malformed #include", number)
            out.append(load(template_dir, words[1], including + (template,)).rstrip("\n"))
        else:
            out.append(line)
    return "\n".join(out) + "\n"


def assemble_entry(assemble, error_type, template_dir, sources, name, template, values, dump_dir=None):
    """Expands `template` (read once into `sources`) with `values`, assembles it with `assemble`,
    and, with `dump_dir`, leaves the text and the code there under the entry's name."""
    if template not in sources:
        sources[template] = load(template_dir, template)
    text = expand(sources[template], **values)
    try:
        code = assemble(text)
    except error_type as error:
        raise error_type(f"{name} ({template} {values}): {error}")
    if dump_dir:
        with open(os.path.join(dump_dir, name + ".asm"), "w", encoding="utf-8") as f:
            f.write(text)
        with open(os.path.join(dump_dir, name), "wb") as f:
            f.write(code)
    return code
