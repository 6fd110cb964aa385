#!/usr/bin/env python3
"""Counts the public command declarations that carry a comment.

A declaration counts as commented when a comment stands right above it, or
when a comment heads the run of declarations it belongs to (no blank line
between) and that run has at most three. The public headers are the command
headers (*_commands.h) and those the README names. Prints one line per
header and the total; with --missing, every declaration without one; with
--min P, fails (exit 1) when fewer than P percent carry one.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
GROUP_MAX = 3


def public_headers():
    names = {p.relative_to(ROOT).as_posix() for p in ROOT.glob("*/*_commands.h")}
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    for name in re.findall(r"`([A-Za-z0-9_]+/[A-Za-z0-9_/]+\.h)`", readme):
        if (ROOT / name).is_file():
            names.add(name)
    return sorted(n for n in names if not n.startswith(("tests/", "examples/", "bench/")))


def strip_line_comment(line):
    out, i, quote = [], 0, None
    while i < len(line):
        c = line[i]
        if quote:
            out.append(c)
            if c == "\\":
                out.append(line[i + 1:i + 2])
                i += 1
            elif c == quote:
                quote = None
        elif c in "\"'":
            quote = c
            out.append(c)
        elif line.startswith("//", i):
            break
        else:
            out.append(c)
        i += 1
    return "".join(out)


DECL_START = re.compile(r"^(?:template\s*<.*>\s*)?(?:\[\[[^\]]*\]\]\s*)?[A-Za-z_][\w:<>,\s\*&]*?\b(\w+)\s*\(")
NOT_FUNCTIONS = ("struct ", "class ", "enum ", "using ", "typedef ", "namespace ", "static_assert",
                 "return ", "#", "extern \"C\"", "friend ", "union ")


def declarations(text):
    """Yields (first line index, name) for each function declared outside any body."""
    lines = text.split("\n")
    depth, in_block_comment = 0, False
    stmt, stmt_start = "", None
    kinds = []  # per line: 'blank', 'comment', 'code'
    found = []
    open_kinds = []  # what each open brace belongs to: True for a namespace/extern block
    for idx, raw in enumerate(lines):
        line = raw
        stripped = line.strip()
        if in_block_comment:
            kinds.append("comment")
            if "*/" in line:
                in_block_comment = False
            continue
        if not stripped:
            kinds.append("blank")
            continue
        if stripped.startswith("//"):
            kinds.append("comment")
            continue
        if stripped.startswith("/*"):
            kinds.append("comment")
            if "*/" not in stripped:
                in_block_comment = True
            continue
        if stripped.startswith("#"):
            kinds.append("blank" if stripped.startswith(("#pragma", "#include")) else "code")
            continue
        kinds.append("code")
        code = strip_line_comment(line)
        for ch in code:
            top = depth == 0 or all(open_kinds)
            if top and stmt_start is None and not ch.isspace():
                stmt_start = idx
            if ch == "{":
                if top:
                    head = stmt.strip()
                    is_scope = head.startswith(("namespace", "extern \"C\"")) or head == ""
                    if not is_scope:
                        report(stmt, stmt_start, found)
                    open_kinds.append(is_scope)
                    if is_scope:
                        stmt, stmt_start = "", None
                else:
                    open_kinds.append(False)
                depth += 1
                if not open_kinds[-1]:
                    stmt_closing = True
                continue
            if ch == "}":
                depth -= 1
                was_scope = open_kinds.pop() if open_kinds else True
                if not was_scope and (depth == 0 or all(open_kinds)):
                    stmt, stmt_start = "", None
                continue
            if depth == 0 or all(open_kinds):
                if ch == ";":
                    report(stmt, stmt_start, found)
                    stmt, stmt_start = "", None
                else:
                    stmt += ch
        if depth == 0 or all(open_kinds):
            stmt += " "
    return lines, kinds, found


def report(stmt, start, found):
    s = " ".join(stmt.split())
    if not s or s.startswith(NOT_FUNCTIONS) or "(" not in s:
        return
    before = s.split("(", 1)[0]
    if "=" in before or "operator" in before:
        return
    m = DECL_START.match(s)
    if m:
        found.append((start, m.group(1)))


def commented(kinds, decl_lines, first):
    """Whether the declaration starting at line `first` has its comment."""
    i = first - 1
    if i >= 0 and kinds[i] == "comment":
        return True
    # Walk up through the run of declarations with no blank or comment between.
    run = [first]
    starts = set(decl_lines)
    j = first - 1
    while j >= 0 and kinds[j] == "code":
        if j in starts:
            run.append(j)
        j -= 1
    if j >= 0 and kinds[j] == "comment":
        # The run continues below this declaration too: count the whole run.
        k = first + 1
        below = 0
        while k < len(kinds) and kinds[k] == "code":
            if k in starts:
                below += 1
            k += 1
        return len(run) + below <= GROUP_MAX
    return False


def main():
    show_missing = "--missing" in sys.argv
    total = good = 0
    for name in public_headers():
        text = (ROOT / name).read_text(encoding="utf-8")
        lines, kinds, found = declarations(text)
        starts = [s for s, _ in found]
        ok = [commented(kinds, starts, s) for s in starts]
        total += len(found)
        good += sum(ok)
        print(f"{name}: {sum(ok)} of {len(found)}")
        if show_missing:
            for (s, fn), c in zip(found, ok):
                if not c:
                    print(f"  {name}:{s + 1}: {fn}")
    share = 100.0 * good / total if total else 100.0
    print(f"commented: {good} of {total} public command declarations ({share:.1f} %)")
    if "--min" in sys.argv:
        floor = float(sys.argv[sys.argv.index("--min") + 1])
        if share < floor:
            print(f"below {floor:g} %: run with --missing to list them")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
